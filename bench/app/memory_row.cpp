// The program's memory a few seconds after its start (resident and
// proportional set sizes), and the processes it started: with every online
// service off (the defaults) no web-engine process should run.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app_bench.h"

namespace {

struct Memory {
  long rssKiB = 0;
  long pssKiB = 0;
};

// Both figures stay 0 when the file cannot be opened, for instance because the process has ended
// since it was listed, so such a process adds nothing to a sum.
Memory MemoryOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  Memory m;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Rss:", 0) == 0) m.rssKiB = std::atol(line.c_str() + 4);
    // The colon belongs to the prefix, so a line such as "Pss_Anon:" does not match; atol skips
    // the padding and stops before the unit.
    if (line.rfind("Pss:", 0) == 0) m.pssKiB = std::atol(line.c_str() + 4);
  }
  return m;
}

// Parent and name of a process, from its stat line.
bool StatOf(pid_t pid, pid_t& parent, std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  // The name may itself hold spaces and parentheses, so it runs from the first '(' to the last
  // ')': "42 (a) b) S 7" gives the name "a) b" and the parent 7.
  const size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  name = line.substr(open + 1, close - open - 1);
  parent = std::atoi(line.c_str() + close + 4);  // ") S ppid"
  return true;
}

// Every process below `root`, with its name.
std::vector<std::pair<pid_t, std::string>> Descendants(pid_t root) {
  std::vector<std::pair<pid_t, pid_t>> all;  // pid, parent
  std::vector<std::string> names;
  if (DIR* dir = opendir("/proc")) {
    while (dirent* entry = readdir(dir)) {
      const pid_t pid = std::atoi(entry->d_name);
      pid_t parent = 0;
      std::string name;
      if (pid > 0 && StatOf(pid, parent, name)) {
        all.emplace_back(pid, parent);
        names.push_back(name);
      }
    }
    closedir(dir);
  }
  std::vector<std::pair<pid_t, std::string>> found;
  // Walks the tree breadth first: each child found is appended to the list being walked, so its
  // own children are looked for later. The index stays good when push_back moves the elements,
  // where an iterator would not. `root` itself is not in the result.
  std::vector<pid_t> parents{root};
  for (size_t i = 0; i < parents.size(); ++i)
    for (size_t j = 0; j < all.size(); ++j)
      if (all[j].second == parents[i]) {
        parents.push_back(all[j].first);
        found.emplace_back(all[j].first, names[j]);
      }
  return found;
}

}  // namespace

BenchRow MemoryRow(AppSession& session) {
  const Memory own = MemoryOf(session.pid);
  Memory children;
  std::string names;
  for (const auto& [pid, name] : Descendants(session.pid)) {
    const Memory m = MemoryOf(pid);
    // A page shared by several processes is split among them in PSS, so that sum does not count it
    // twice; the RSS sum does.
    children.rssKiB += m.rssKiB;
    children.pssKiB += m.pssKiB;
    names += (names.empty() ? "" : ", ") + name;
  }
  char value[160], reference[200];
  std::snprintf(value, sizeof value, "%.0f MiB RSS, %.0f MiB PSS", own.rssKiB / 1024.0, own.pssKiB / 1024.0);
  if (names.empty()) std::snprintf(reference, sizeof reference, "no process of its own started");
  else
    std::snprintf(reference, sizeof reference, "its processes (%s): %.0f MiB RSS, %.0f MiB PSS", names.c_str(),
                  children.rssKiB / 1024.0, children.pssKiB / 1024.0);
  return {"program memory after start", value, reference, -1, "no web-engine process while no page is shown", ""};
}
