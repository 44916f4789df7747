#include "base/ExclusiveFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace base {
namespace {

std::atomic<OutputCreatedHook> g_createdHook{nullptr};

bool SameFile(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Six letters or digits in place of the pattern's X's.
bool FillRandomPart(std::string& pattern, size_t at) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
  for (size_t i = 0; i < sizeof bytes; ++i) pattern[at + i] = kAlphabet[bytes[i] % (sizeof kAlphabet - 1)];
  return true;
}

}  // namespace

int CreateOutputFile(const std::string& path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  if (const OutputCreatedHook hook = g_createdHook.load()) {
    const int saved = errno;
    hook(path.c_str());
    errno = saved;
  }
  return fd;
}

// Where the X's of a mkstemps pattern start; npos when it has none.
size_t RandomPartAt(const std::string& pattern, int suffixLength) {
  const size_t suffix = suffixLength > 0 ? static_cast<size_t>(suffixLength) : 0;
  if (pattern.size() < 6 + suffix || pattern.compare(pattern.size() - suffix - 6, 6, "XXXXXX") != 0)
    return std::string::npos;
  return pattern.size() - suffix - 6;
}

// As many draws as mkstemps makes before it gives up.
constexpr int kDraws = 238328;

int CreateExclusiveFile(std::string& pattern, int suffixLength) {
  const size_t at = RandomPartAt(pattern, suffixLength);
  if (at == std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  for (int attempt = 0; attempt < kDraws; ++attempt) {
    if (!FillRandomPart(pattern, at)) return -1;
    const int fd = CreateOutputFile(pattern, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int LinkOpenFileAtFreeName(int fd, std::string& pattern, int suffixLength) {
  const size_t at = RandomPartAt(pattern, suffixLength);
  if (at == std::string::npos) return EINVAL;
  for (int attempt = 0; attempt < kDraws; ++attempt) {
    if (!FillRandomPart(pattern, at)) return errno;
    const int error = LinkOpenFileAt(fd, pattern);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool NameHoldsFile(const std::string& path, int fd) {
  struct stat held {
  }, named{};
  return fd >= 0 && ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

int LinkOpenFileAt(int fd, const std::string& path) {
  // The descriptor's /proc entry leads to the open file itself: the link
  // is made to it, not to whatever its old name stands for by now.
  if (::linkat(AT_FDCWD, DescriptorPath(fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

int ReplaceStillSameFile(const std::string& fresh, const struct stat& made, const std::string& target,
                         const struct stat& expected) {
  // Swapped in one step, then checked: what now lies at each name is what
  // lay at the other at the moment of the swap. Not both ours: swapped back.
  if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    struct stat atFresh {
    }, atTarget{};
    if (::lstat(fresh.c_str(), &atFresh) == 0 && SameFile(atFresh, expected) &&
        ::lstat(target.c_str(), &atTarget) == 0 && SameFile(atTarget, made)) {
      ::unlink(fresh.c_str());
      return 0;
    }
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) return errno;
    return ESTALE;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the exchange: both checked just before the rename.
  struct stat atFresh {
  }, atTarget{};
  if (::lstat(fresh.c_str(), &atFresh) != 0 || ::lstat(target.c_str(), &atTarget) != 0) return errno;
  if (!SameFile(atFresh, made) || !SameFile(atTarget, expected)) return ESTALE;
  return std::rename(fresh.c_str(), target.c_str()) == 0 ? 0 : errno;
}

void SetOutputCreatedHook(OutputCreatedHook hook) { g_createdHook.store(hook); }

}  // namespace base
