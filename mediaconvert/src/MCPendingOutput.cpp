#include "mediaconvert/MCPendingOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern "C" {
#include <libavutil/error.h>
}

#include "base/ExclusiveFile.h"
#include "base/FileReplacement.h"

int MCPendingOutput::Begin(const std::string& finalPath) {
  Discard();
  // A link stays a link: its target is the file that gets the new bytes.
  finalPath_ = FollowFileLinks(finalPath);
  writePath_ = finalPath_;
  replacing_ = false;
  struct stat st {};
  if (stat(finalPath_.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return 0;
    replaced_ = st;
    replacing_ = true;
  }
  // Hidden and with the final extension: whatever looks at the name while
  // it is written sees the same kind of file.
  fd_ = CreateExclusiveTemporary(finalPath_, ".part-", &tempPath_);
  if (fd_ < 0) return AVERROR(errno);
  // Made private; the result gets the mode of the file it replaces, else
  // the mode a plain create would have given it.
  fchmod(fd_, replacing_ ? (replaced_.st_mode & 07777) : (0666 & ~CurrentUmask()));
  writePath_ = "/proc/self/fd/" + std::to_string(fd_);
  pending_ = true;
  return 0;
}

int MCPendingOutput::Commit() {
  if (!pending_) return 0;
  int error = 0;
  struct stat made {};
  if (fstat(fd_, &made) != 0 || (replacing_ && !TakeOverFileAccess(fd_, replaced_))) error = errno;
  if (error == 0 && replacing_) {
    error = base::ReplaceStillSameFile(tempPath_, made, finalPath_, replaced_);
  } else if (error == 0 &&
             renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, finalPath_.c_str(), RENAME_NOREPLACE) != 0) {
    // Nothing was there: nothing put there meanwhile is replaced.
    error = errno;
    if ((error == EINVAL || error == ENOSYS) && std::rename(tempPath_.c_str(), finalPath_.c_str()) == 0) error = 0;
  }
  if (error != 0) {
    Discard();
    return AVERROR(error);
  }
  close(fd_);
  fd_ = -1;
  pending_ = false;
  writePath_ = finalPath_;
  return 0;
}

void MCPendingOutput::Discard() {
  if (!pending_) return;
  // Only the file made here, should its name stand for something else by now.
  struct stat made {
  }, named{};
  if (fstat(fd_, &made) == 0 && lstat(tempPath_.c_str(), &named) == 0 && made.st_dev == named.st_dev &&
      made.st_ino == named.st_ino)
    std::remove(tempPath_.c_str());
  close(fd_);
  fd_ = -1;
  pending_ = false;
  writePath_ = finalPath_;
}
