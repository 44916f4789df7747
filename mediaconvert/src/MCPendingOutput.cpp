#include "mediaconvert/MCPendingOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern "C" {
#include <libavutil/error.h>
}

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
  std::string made;
  const int fd = CreateExclusiveTemporary(finalPath_, ".part-", &made);
  if (fd < 0) return AVERROR(errno);
  // Made private; the result gets the mode of the file it replaces, else
  // the mode a plain create would have given it.
  fchmod(fd, replacing_ ? (replaced_.st_mode & 07777) : (0666 & ~CurrentUmask()));
  close(fd);
  writePath_ = made;
  pending_ = true;
  return 0;
}

int MCPendingOutput::Commit() {
  if (!pending_) return 0;
  if (replacing_ && !TakeOverFileAccess(writePath_, replaced_)) {
    const int code = AVERROR(errno);
    Discard();
    return code;
  }
  if (std::rename(writePath_.c_str(), finalPath_.c_str()) != 0) {
    const int code = AVERROR(errno);
    Discard();
    return code;
  }
  pending_ = false;
  writePath_ = finalPath_;
  return 0;
}

void MCPendingOutput::Discard() {
  if (!pending_) return;
  std::remove(writePath_.c_str());
  pending_ = false;
  writePath_ = finalPath_;
}
