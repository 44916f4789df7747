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
  problem_.clear();
  // A link of the user's own stays a link: its target is the file that
  // gets the new bytes. Another user's is not followed, and not replaced
  // either: the output is refused.
  finalPath_ = FollowFileLinks(finalPath);
  writePath_ = finalPath_;
  replacing_ = false;
  direct_ = false;
  // What the name holds is held itself, opened for nothing (a pipe or a
  // device is not woken by it): what is looked at is what gets written.
  const int held = open(finalPath_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (held >= 0 && fstat(held, &st) != 0) {
    const int error = errno;
    close(held);
    return AVERROR(error);
  }
  if (held >= 0 && S_ISLNK(st.st_mode)) {
    close(held);
    problem_ = "the output " + finalPath_ +
               " is a link not followed (another user's, or a loop): nothing was written through it";
    return AVERROR(EPERM);
  }
  if (held >= 0 && !S_ISREG(st.st_mode)) {
    // A pipe, socket or device is written directly, never replaced: only
    // one of the user's own. Another user's would hand him the audio (in a
    // sticky folder too, where he keeps his names).
    if (st.st_uid != geteuid()) {
      close(held);
      problem_ =
          "the output " + finalPath_ + " is another user's pipe, socket, device or folder: nothing was written to it";
      return AVERROR(EPERM);
    }
    fd_ = held;
    tempPath_.clear();
    direct_ = true;
    writePath_ = base::DescriptorPath(fd_);
    pending_ = true;
    return 0;
  }
  if (held >= 0) {
    close(held);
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
  writePath_ = base::DescriptorPath(fd_);
  pending_ = true;
  return 0;
}

int MCPendingOutput::BeginInto(int fd) {
  Discard();
  fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) return AVERROR(errno);
  finalPath_.clear();
  tempPath_.clear();
  replacing_ = false;
  direct_ = true;
  writePath_ = base::DescriptorPath(fd_);
  pending_ = true;
  return 0;
}

int MCPendingOutput::Commit() {
  if (!pending_) return 0;
  int error = 0;
  if (!direct_) {
    // The file written keeps a name of its own, whatever its temporary
    // name stands for by now (another user may have swapped it for a link).
    std::string fresh = tempPath_;
    error = NameForOpenFile(&fd_, finalPath_, ".part-", &fresh);
    if (error == 0) tempPath_ = fresh;  // what a failure from here on removes
    struct stat made {};
    if (error == 0 && (fstat(fd_, &made) != 0 || (replacing_ && !TakeOverFileAccess(fd_, replaced_)))) error = errno;
    if (error == 0 && replacing_) {
      error = base::ReplaceStillSameFile(fresh, made, finalPath_, replaced_);
    } else if (error == 0) {
      // Nothing was there: nothing put there meanwhile is replaced. The
      // name is given from the descriptor, to the file written.
      error = base::LinkOpenFileAt(fd_, finalPath_);
      if (error == 0 && base::NameHoldsFile(fresh, fd_)) unlink(fresh.c_str());
    }
    if (error == 0) tempPath_.clear();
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
  if (!tempPath_.empty() && base::NameHoldsFile(tempPath_, fd_)) std::remove(tempPath_.c_str());
  close(fd_);
  fd_ = -1;
  pending_ = false;
  writePath_ = finalPath_;
}
