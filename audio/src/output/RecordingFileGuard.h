// The descriptor a recording's file was made with, held while FFmpeg writes
// through its own (opened from this one's /proc name, never from the file's
// name), for what FFmpeg's cannot tell: whether the file still has its name
// (removed, its folder removed, or the name taken away by someone else),
// room set aside beyond its end so that the last of the audio and the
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

  // Takes over `fd`, the file just made for the recording (or the device
  // it goes to).
  void Adopt(int fd);
  int Descriptor() const { return fd_; }
  // A regular file is held (a device has no end to keep room past).
  bool IsOpen() const { return fd_ >= 0 && regular_; }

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
  // True when `path` still names the file held, itself and no link.
  bool NameHoldsFile(const std::string& path) const;
  // Copies the file held into `out`, a file made anew for it, and holds
  // that one from then on; false with the reason in `error` when the copy
  // failed (`out` is then still the caller's).
  bool MoveInto(int out, std::string* error);
  void Close();

 private:
  int fd_ = -1;
  bool regular_ = false;
  off_t wholeEnd_ = 0;
  uint64_t reserved_ = 0;
};
