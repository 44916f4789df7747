// Audio a sound server lost before it reached a stream's buffer: the
// server's graph skipped the stream for a cycle (PipeWire under load), or
// its buffer for a client that did not read was full and it dropped what
// came (the PulseAudio daemon). Neither leaves a hole or a jump in the read
// index; only the write index (all the audio the source handed the stream)
// shows it, as time that never arrived: it falls behind the server's clock
// by the audio lost, for good.
//
// The server hands audio on in cycles (a quantum, a block), so the write
// index lags its clock by anything between nothing and a cycle, by the
// moment asked at: one sample says little. Samples come at random moments
// in windows of ten; the least lag of a window is within a small part of a
// cycle of the true lag, and a loss shows as a window whose least lag
// stands a step above the last window's. A step must be larger than most
// of what the lag is seen to wander within a window (the cycle's length),
// and at least kMinStepUs, so that neither a cycle's phase nor a slow drift
// between a sound card's clock and the server's (a lag that grows by a
// little each window) is taken for a loss.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

namespace capture_host {

class MissingTimeWatch {
 public:
  static constexpr int kWindow = 10;
  static constexpr int64_t kMinStepUs = 20000;

  // A sample: when the server answered, on a clock that never steps (µs),
  // and how much audio the source had handed the stream by then (µs of
  // audio). Returns the audio found missing with this sample (µs), mostly
  // 0, and never more than the server's clock ran since the sample the last
  // window's floor was taken at: the time in which it could have been lost.
  int64_t Sample(int64_t serverUs, int64_t deliveredUs);
  // Starts afresh: the stream started again, or its source was suspended
  // (time passed in which it owed the stream nothing).
  void Reset();

 private:
  bool started_ = false;
  int64_t originServerUs_ = 0, originDeliveredUs_ = 0;
  std::array<int64_t, kWindow> window_{};
  std::array<int64_t, kWindow> windowServerUs_{};  // when each lag was seen
  int filled_ = 0;
  bool floorKnown_ = false;
  int64_t floorUs_ = 0;          // the last window's least lag (at first: the first samples')
  int64_t floorServerUs_ = 0;    // ... seen at this moment
  std::deque<int64_t> spreads_;  // how far the lag wandered in the last few windows
};

}  // namespace capture_host
