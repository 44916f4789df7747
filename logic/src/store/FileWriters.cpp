#include "logic/FileWriters.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

struct Look {
  bool ok = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
};

Look LookAt(const std::string& path) {
  Look look;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return look;
  look.ok = true;
  look.device = st.st_dev;
  look.inode = st.st_ino;
  look.size = st.st_size;
  look.modified = st.st_mtim;
  look.changed = st.st_ctim;
  return look;
}

bool Same(const Look& a, const Look& b) {
  return a.ok == b.ok && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
         a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

std::chrono::nanoseconds SinceEpoch(const timespec& t) {
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// The later of the file's last change of contents and of its inode.
std::chrono::nanoseconds LastChange(const Look& look) {
  return std::max(SinceEpoch(look.modified), SinceEpoch(look.changed));
}

std::chrono::nanoseconds Now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return SinceEpoch(now);
}

// The processes' descriptors this user may see, for a file system that
// takes no lease: one open for writing on the file `look` names.
std::string WriterInProc(const Look& look) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return {};
  std::string found;
  while (const dirent* process = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(process->d_name, &end, 10);
    if (end == process->d_name || *end != '\0' || pid <= 0) continue;
    const std::string base = std::string("/proc/") + process->d_name;
    DIR* fds = ::opendir((base + "/fd").c_str());
    if (!fds) continue;  // gone, or another user's
    while (const dirent* fd = ::readdir(fds)) {
      if (fd->d_name[0] == '.') continue;
      struct stat st {};
      if (::stat((base + "/fd/" + fd->d_name).c_str(), &st) != 0 || st.st_dev != look.device || st.st_ino != look.inode)
        continue;
      std::ifstream info(base + "/fdinfo/" + fd->d_name);
      std::string key;
      while (info >> key) {
        if (key != "flags:") continue;
        std::string octal;
        info >> octal;
        const long flags = std::strtol(octal.c_str(), nullptr, 8);
        if ((flags & O_ACCMODE) != O_RDONLY)
          found = "process " + std::string(process->d_name) + " holds it open for writing";
        break;
      }
      if (!found.empty()) break;
    }
    ::closedir(fds);
    if (!found.empty()) break;
  }
  ::closedir(proc);
  return found;
}

}  // namespace

std::string WhyHeldForWriting(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {};
  }
  // A read lease is refused while any descriptor anywhere has the file
  // open for writing (or a writable mapping of it). It is given back at
  // once; should a writer open the file in that moment, the kernel's
  // notice of the lease break comes as SIGURG, which nobody minds, rather
  // than SIGIO, whose default would end the program.
  std::string why;
  bool asked = false;
  if (::fcntl(fd, F_SETSIG, SIGURG) == 0) {
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
      ::fcntl(fd, F_SETLEASE, F_UNLCK);
      asked = true;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      why = "a process holds it open for writing";
      asked = true;
    }
  }
  ::close(fd);
  if (asked) return why;
  // No lease on this file system (or not the user's to take one on).
  Look look;
  look.ok = true;
  look.device = st.st_dev;
  look.inode = st.st_ino;
  return WriterInProc(look);
}

std::vector<std::string> WhyStillWritten(const std::vector<std::string>& paths) {
  std::vector<Look> first;
  first.reserve(paths.size());
  for (const std::string& path : paths) first.push_back(LookAt(path));
  // Changed less than the quiet time ago: the second look waits for it
  // (never longer than that, for a time ahead of this clock: another
  // machine's, where the looks agreeing is all there is to go by).
  std::chrono::nanoseconds latest{0};
  for (const Look& look : first)
    if (look.ok) latest = std::max(latest, LastChange(look));
  const std::chrono::nanoseconds wait = latest + kQuietBeforeRepair - Now();
  if (latest.count() > 0 && wait.count() > 0)
    std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(wait, kQuietBeforeRepair));
  std::vector<std::string> why(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    const Look second = LookAt(paths[i]);
    if (!first[i].ok || !second.ok) continue;  // gone, or no regular file: nothing to change
    if (!Same(first[i], second)) {
      why[i] = "it grows (" + std::to_string(first[i].size) + " bytes, then " + std::to_string(second.size) + ")";
      continue;
    }
    why[i] = WhyHeldForWriting(paths[i]);
  }
  return why;
}

std::string WhyStillWritten(const std::string& path) { return WhyStillWritten(std::vector<std::string>{path})[0]; }
