// A second descriptor on a recording being written, for what FFmpeg's own
// cannot tell: whether the file still has a name (its folder removed under
// it), room set aside beyond its end so that the last of the audio and the
// container's ending can still be written when the volume fills up, and
// where its last whole write ended, to cut a half-written one off.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

class CRecordingFileGuard {
 public:
  CRecordingFileGuard() = default;
  ~CRecordingFileGuard() { Close(); }
  CRecordingFileGuard(const CRecordingFileGuard&) = delete;
  CRecordingFileGuard& operator=(const CRecordingFileGuard&) = delete;

  bool Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }

  enum class Reserve { kKept, kNoRoom, kUnsupported };
  // Keeps `bytes` allocated past the end of the file without making it
  // longer: writes into them need no free space of the volume.
  Reserve KeepBeyondEnd(uint64_t bytes);
  // The room kept past the end that the file has not grown into yet.
  uint64_t UnusedBeyondEnd() const;
  // True when the file has no name left on the volume (removed, or its
  // folder removed): what is written to it is lost once it is closed.
  bool IsUnlinked() const;
  // The file's length now counts as a whole write.
  void NoteWholeEnd();
  // Cuts off what a failed write left after the last whole one; the
  // length it cut back to, or -1.
  off_t CutToWholeEnd();
  // Gives the room kept past the end back to the volume.
  void ReleaseBeyondEnd();
  // A file left without a name is copied back to `path` (its folder made
  // again); true when it was, or did not need to be.
  bool RestoreAt(const std::string& path, std::string* error);
  void Close();

 private:
  int fd_ = -1;
  off_t wholeEnd_ = 0;
  uint64_t reserved_ = 0;
};
