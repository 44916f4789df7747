#pragma once
// An output file written under a temporary name in its own folder and
// renamed onto its path only once it is complete: a job that fails leaves
// neither a half-written file nor a damaged copy of one that was already
// there. A file it replaces keeps its mode and owner, and a path that is a
// symbolic link of the user's own stays one: the link's target gets the new
// file (another user's link is refused). The temporary is made exclusively
// (base/ExclusiveFile.h) and written through the descriptor held on it; it
// takes the path only while the path still names what it named at the
// start (nothing, or the same regular file), by a link made from the
// descriptor, whatever its temporary name stands for by then. A pipe,
// socket or device at the path is written directly, through a descriptor
// held on the very one looked at, and only when it is the user's own.

#include <sys/stat.h>

#include <string>

class MCPendingOutput {
 public:
  MCPendingOutput() = default;
  ~MCPendingOutput() { Discard(); }
  MCPendingOutput(const MCPendingOutput&) = delete;
  MCPendingOutput& operator=(const MCPendingOutput&) = delete;

  // Creates the temporary file beside finalPath, with the same extension.
  // A path that names something other than a regular file (a device, a
  // pipe) is written directly when it is the user's own, and refused
  // (AVERROR(EPERM), said in Problem) when it is another user's, as a link
  // of another user's is. 0 or a negative FFmpeg code.
  int Begin(const std::string& finalPath);
  // Why the last Begin refused its path; empty when it did not.
  const std::string& Problem() const { return problem_; }
  // Writes into the file open at `fd`, which the caller made for this
  // output and keeps: nothing is made, named or renamed here.
  int BeginInto(int fd);
  // Where the writer opens its file: while pending, the /proc name of the
  // descriptor held on the temporary file, which reaches that file
  // whatever is done to the folder meanwhile.
  const std::string& WritePath() const { return writePath_; }
  // Moves the finished file onto its path. 0 or a negative FFmpeg code.
  int Commit();
  // Removes the temporary file unless it was committed.
  void Discard();

 private:
  std::string finalPath_;
  std::string writePath_;
  std::string tempPath_;
  std::string problem_;
  int fd_ = -1;
  bool pending_ = false;
  bool direct_ = false;  // into the caller's descriptor
  // The file being replaced, whose access the new one takes over.
  bool replacing_ = false;
  struct stat replaced_ {};
};
