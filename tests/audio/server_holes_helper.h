// Quiet 10-ms blocks in a recording that the sound server accounts for: a
// hole in its buffer (audio it lost, on a machine too loaded for it) is
// handed on as silence so that the stream keeps its time. The reference
// capture beside the recorder skips such holes instead, so it cannot
// excuse them; the capture host's own count of them does. So does what
// the server handed over as zeros where its sink played.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "audio/OutputRecorder.h"
#include "capture-host/CaptureHost.h"
#include "support/audio/server_zeros_tap_helper.h"

namespace audio_test {

// `times`: the quiet blocks' start times, each followed by a space. True
// when there are none, or no more than the holes the server reported and
// the runs of zeros it handed over (`serverZeros`, a ServerZerosTap's
// lengths in seconds) can fill (each may touch one block more than its
// length).
inline bool QuietBlocksAreServerLoss(const std::string& times, const std::vector<double>& serverZeros = {}) {
  size_t blocks = 0;
  for (char c : times) blocks += c == ' ';
  if (blocks == 0) return true;
  // The server's losses and this process's own: silence stands in for both.
  const capture_host::ServerLoss server = capture_host::AudioLostByServer();
  const capture_host::ServerLoss unread = capture_host::AudioLostUnread();
  const capture_host::ServerLoss lost{server.holes + unread.holes, server.milliseconds + unread.milliseconds};
  const auto zeroMs = static_cast<unsigned long long>(Total(serverZeros) * 1000);
  std::printf(
      "quiet blocks %zu; the capture host reported %u losses, %llu ms in all; the server handed over %zu runs of "
      "zeros, %llu ms in all\n",
      blocks, lost.holes, static_cast<unsigned long long>(lost.milliseconds), serverZeros.size(), zeroMs);
  const size_t losses = lost.holes + serverZeros.size();
  return losses > 0 && blocks <= (lost.milliseconds + zeroMs + 9) / 10 + losses;
}

// The runs of zeros the server hands over for a recorder's system sound
// (source 1) while this lives, tapped not live, so that the source hands
// on as it does with nothing tapped; blocks go on to `next`, if any.
class SystemSoundZeros {
 public:
  explicit SystemSoundZeros(COutputRecorder& recorder, IProcessCapture* next = nullptr)
      : recorder_(recorder), unreadBefore_(capture_host::AudioLostUnread().holes), tap_(next) {
    recorder_.SetTapsLive(false);
    recorder_.SetCaptureTap(1, &tap_);
  }
  ~SystemSoundZeros() { Untap(); }
  SystemSoundZeros(const SystemSoundZeros&) = delete;
  SystemSoundZeros& operator=(const SystemSoundZeros&) = delete;
  void Untap() { recorder_.SetCaptureTap(1, nullptr); }
  // The runs so far (s); none where this process read a stream too late
  // meanwhile, for the tap cannot tell the silence standing in for that
  // from the server's zeros.
  std::vector<double> Take() {
    std::vector<double> runs = tap_.Take();
    if (capture_host::AudioLostUnread().holes != unreadBefore_) runs.clear();
    return runs;
  }

 private:
  COutputRecorder& recorder_;
  const unsigned unreadBefore_;
  ServerZerosTap tap_;
};

}  // namespace audio_test
