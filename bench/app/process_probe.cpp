#include "process_probe.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

std::string ProcPath(pid_t pid, const char* what) {
  return (pid == 0 ? std::string("/proc/self/") : "/proc/" + std::to_string(pid) + "/") + what;
}

}  // namespace

std::vector<std::string> MappedLibraries(pid_t pid) {
  std::ifstream maps(ProcPath(pid, "maps"));
  std::set<std::string> found;
  std::string line;
  while (std::getline(maps, line)) {
    // address perms offset device inode path
    const size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name.find(".so") != std::string::npos) found.insert(path);
  }
  return {found.begin(), found.end()};
}

bool HasLibrary(const std::vector<std::string>& libraries, const std::string& stem) {
  return std::any_of(libraries.begin(), libraries.end(), [&](const std::string& path) {
    return path.compare(path.rfind('/') + 1, stem.size(), stem) == 0;
  });
}

double ProcessCpuSeconds(pid_t pid) {
  // The scheduler's own account, in nanoseconds, of each live thread: the
  // clock ticks of /proc/<pid>/stat are too coarse for a tenth of a second.
  std::error_code ec;
  double seconds = 0;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator(ProcPath(pid, "task"), ec)) {
    std::ifstream schedstat(task.path() / "schedstat");
    unsigned long long onCpu = 0;
    if (!(schedstat >> onCpu)) continue;
    seconds += onCpu / 1e9;
    any = true;
  }
  return any ? seconds : -1;
}
