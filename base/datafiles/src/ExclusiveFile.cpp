#include "base/ExclusiveFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace base {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int CreateExclusiveFile(std::string& pattern, int suffixLength) {
  // mkostemps opens with O_CREAT|O_EXCL and mode 0600, drawing a new random
  // part while the name is taken; O_NOFOLLOW adds that not even a link's
  // last component is followed.
  return ::mkostemps(pattern.data(), suffixLength, O_NOFOLLOW | O_CLOEXEC);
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

}  // namespace base
