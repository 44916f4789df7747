// Whether anyone still writes a file: the start's repair of recordings cut
// short changes a file only when nobody does. A slow copy into the output
// folder (from a USB stick, a network share), FFmpeg or another WAV writer,
// or a second copy of the program recording there all write files of the
// recordings' name form whose end the repair cannot see yet.
#pragma once

#include <chrono>
#include <string>
#include <vector>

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
