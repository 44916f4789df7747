/*
 * Builds the name pattern for a save's temporary file, with the saving process's pid in it, and
 * later sweeps a folder for such files whose saver is gone. The sweep reads the pid back out of
 * each name and asks the system whether that process still exists. The pattern and the parser must
 * therefore agree on the tag, the pid and the six-character tail.
 */
#include "base/SaveTemporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace base::datafile {
namespace {

constexpr std::string_view kTag = ".tmp-";
constexpr size_t kRandomPart = 6;

bool AllOf(std::string_view text, bool (*accept)(char)) {
  if (text.empty()) return false;
  for (char c : text)
    if (!accept(c)) return false;
  return true;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetterOrDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The pid in "<pid>-<tail>", or -1 when the text has another form.
long SaverOf(std::string_view text) {
  const size_t dash = text.find('-');
  // At most nine digits are taken, so the std::stol below cannot overflow. "123-AbC9xZ" gives 123;
  // "-AbC9xZ" gives -1.
  if (dash == std::string_view::npos || dash == 0 || dash > 9) return -1;
  const std::string_view pid = text.substr(0, dash);
  const std::string_view tail = text.substr(dash + 1);
  if (!AllOf(pid, IsDigit)) return -1;
  if (!AllOf(tail, IsDigit) && !(tail.size() == kRandomPart && AllOf(tail, IsLetterOrDigit))) return -1;
  return std::stol(std::string(pid));
}

// Only "no such process" says it is gone (another user's answers EPERM).
bool ProcessMayRun(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

}  // namespace

std::string SaveTemporaryPattern(const std::string& target) {
  return target + std::string(kTag) + std::to_string(::getpid()) + "-XXXXXX";
}

std::vector<std::string> RemoveLeftSaveTemporaries(const std::string& folder, const std::string& file) {
  std::vector<std::string> removed;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return removed;
  const std::string prefix = file + std::string(kTag);
  const long self = static_cast<long>(::getpid());
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // With file "a.ini", the name "a.ini.tmp-123-AbC9xZ" gives tag 5. An empty file matches every
    // target, so the last tag in the name counts.
    const size_t tag = file.empty() ? name.rfind(kTag) : (name.rfind(prefix, 0) == 0 ? file.size() : name.npos);
    if (tag == name.npos || tag == 0) continue;
    const long saver = SaverOf(name.substr(tag + kTag.size()));
    // Zero and negative pids must stop here, because kill would take them as process groups.
    if (saver <= 0 || saver == self || ProcessMayRun(saver)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    // Only names really unlinked are reported; a failed removal is passed over silently.
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
      removed.push_back((folder.empty() || folder.back() == '/' ? folder : folder + "/") + entry->d_name);
  }
  ::closedir(dir);
  return removed;
}

}  // namespace base::datafile
