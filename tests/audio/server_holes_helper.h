// Quiet 10-ms blocks in a recording that the sound server accounts for: a
// hole in its buffer (audio it lost, on a machine too loaded for it) is
// handed on as silence so that the stream keeps its time. The reference
// capture beside the recorder skips such holes instead, so it cannot
// excuse them; the capture host's own count of them does.
#pragma once

#include <cstdio>
#include <string>

#include "capture-host/CaptureHost.h"

namespace audio_test {

// `times`: the quiet blocks' start times, each followed by a space. True
// when there are none, or no more than the holes the server reported can
// fill (each hole may touch one block more than its length).
inline bool QuietBlocksAreServerLoss(const std::string& times) {
  size_t blocks = 0;
  for (char c : times) blocks += c == ' ';
  if (blocks == 0) return true;
  // The server's losses and this process's own: silence stands in for both.
  const capture_host::ServerLoss server = capture_host::AudioLostByServer();
  const capture_host::ServerLoss unread = capture_host::AudioLostUnread();
  const capture_host::ServerLoss lost{server.holes + unread.holes, server.milliseconds + unread.milliseconds};
  std::printf("quiet blocks %zu; the capture host reported %u losses, %llu ms in all\n", blocks, lost.holes,
              static_cast<unsigned long long>(lost.milliseconds));
  return lost.holes > 0 && blocks <= (lost.milliseconds + 9) / 10 + lost.holes;
}

}  // namespace audio_test
