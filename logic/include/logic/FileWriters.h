// Whether anyone still writes a file: the start's repair of recordings cut
// short changes a file only when nobody does. A slow copy into the output
// folder (from a USB stick, a network share), FFmpeg or another WAV writer,
// or a second copy of the program recording there all write files of the
// recordings' name form whose end the repair cannot see yet.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "logic/RecordingJournal.h"

// How long a file must have stood unchanged (its size, its modification and
// change times) to count as no longer growing: longer than a copy at 100
// KB/s takes between two 64-KiB writes.
constexpr std::chrono::milliseconds kQuietBeforeRepair{1200};

// Why the file at `path` is still being written; empty when nobody writes
// it, as far as this machine's kernel can tell:
//  - no process holds it open for writing: a read lease
//    (fcntl F_SETLEASE, F_RDLCK) cannot be had on a file open for writing
//    anywhere, by any user, in any container; where the file system takes
//    no lease, the open descriptors of /proc/*/fd that this user may see;
//  - it does not grow: two looks at its size and times agree, the second
//    one once kQuietBeforeRepair has passed since its last change (the
//    wait is taken only for a file changed less than that ago).
// One wait covers every path of the list: the answers come in its order.
std::vector<std::string> WhyStillWritten(const std::vector<std::string>& paths);
std::string WhyStillWritten(const std::string& path);

// Only the kernel's question: why a process holds the file open for
// writing (the first it finds), empty when none does.
std::string WhyHeldForWriting(const std::string& path);

// What the start may change in place (a header put right, a half-written
// end cut off, a file without audio removed, a kept copy completed, a
// rewrite a kill left removed) is decided here alone, for all of them:
// only a file the journal of recordings being written names as this
// program's recording (or a rewrite of such a recording beside it), a
// regular file of the user's own, that no process writes now. A file no
// journal names is never changed, whatever its bytes, its age or its
// writer: a copy coming in from elsewhere that closes the file between its
// writes and pauses looks, between two writes, just like a recording a
// kill cut short, and no time spent watching it tells the two apart.
struct CStartFile {
  std::wstring path;
  // The journal's entry for the recording the file is (or whose rewrite
  // it is); an empty path when no journal names one.
  CRecordingJournal::Entry named;
};

struct CStartVerdict {
  bool mayChange = false;
  // A process writes it now: looked at again at the next start.
  bool stillWritten = false;
  // Why it may or may not be changed, as the log says it.
  std::wstring why;
};

// The verdicts in the files' order; each is written to the debug log with
// `change` (what the start would do: "repair", "remove", ...) and why.
// One wait covers every file (WhyStillWritten).
std::vector<CStartVerdict> MayStartChange(const std::vector<CStartFile>& files, const std::wstring& change);
CStartVerdict MayStartChange(const CStartFile& file, const std::wstring& change);
