// The recorder's events and the interface they reach the controller through.
#pragma once

#include <cstdint>
#include <string>

#include "win32/windows.h"

// One event of the recorder: a file opened (16), a file closed (8) or the
// recording ended (2), with its result code (0 success, 2 disk nearly full,
// -99997 no audio stream or encoder, -99998 no container or file, -99999 no
// encoder when frames were due, other negative values FFmpeg's own write
// errors).
struct COutputCallInfo {
  enum Type { kFileOpened = 16, kFileClosed = 8, kRecordingEnded = 2 };

  int type = 0;
  int value = 1;
  int code = 0;
  std::wstring text;
  // With a recording's end, whatever its code: what its user is to be told
  // of how it went (it went on without a source it was asked for).
  std::wstring note;
  std::wstring path;
  // A closed file's device and inode, read from the descriptor it was
  // written through: a name listed is the recording's own only while it
  // still stands for this file (0 and 0 when there is none).
  uint64_t fileDevice = 0;
  uint64_t fileInode = 0;
  HANDLE semaphore = nullptr;  // the settings' completion handle, not owned
};

// The listener of the recorder's events, called on the recorder's worker
// thread. The record lives only for the call.
class IOutputCall {
 public:
  using COutputCallInfo = ::COutputCallInfo;

  virtual ~IOutputCall() = default;
  virtual int OnOutput(COutputCallInfo* info) = 0;
  // A recording's file is about to be made at `path` (and, with
  // `notMade`, was not made there after all): called before the file
  // exists, so that a kill from then on leaves nothing unknown behind.
  virtual void OnFileNaming(const std::wstring& path, bool notMade) {
    (void)path;
    (void)notMade;
  }
  // Another file (device and inode) is renamed over the recording at
  // `path`, as an m4a's rewrite in its plain layout is: called before the
  // rename (`done` false) and once it is made (`done` true), so that the
  // recording is known by whichever file a kill leaves there.
  virtual void OnFileReplacing(const std::wstring& path, uint64_t device, uint64_t inode, bool done) {
    (void)path;
    (void)device;
    (void)inode;
    (void)done;
  }
};
