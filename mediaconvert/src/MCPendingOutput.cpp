#include "mediaconvert/MCPendingOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "base/FileReplacement.h"

namespace {

// The process's umask without changing it (umask() would, for a moment,
// for every thread).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

}  // namespace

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
  int suffixLength = 0;
  const std::string pattern = TemporaryNamePattern(finalPath_, ".part-", &suffixLength);
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const int fd = mkstemps(buf.data(), suffixLength);
  if (fd < 0) return AVERROR(errno);
  // mkstemps makes the file private; the result gets the mode of the file
  // it replaces, else the mode a plain create would have given it.
  fchmod(fd, replacing_ ? (replaced_.st_mode & 07777) : (0666 & ~CurrentUmask()));
  close(fd);
  writePath_ = buf.data();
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
