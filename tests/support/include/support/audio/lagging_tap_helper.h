// A source made late the way a loaded machine makes one: the sound
// server's stream runs as ever, but the source's capture worker is held
// back so that each block reaches the recorder a fixed time after its
// audio was captured.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "audio/AudioPacket.h"
#include "audio/OutputRecorder.h"

namespace audio_test {

// Set as the recorder's tap of a source (SetCaptureTap), which is called
// on that source's capture worker before the recorder takes each block:
// it holds the worker until `lag` after the block's capture (the first
// block's arrival, and the audio since). It holds nothing back once the
// recorder's stop has done waiting for the audio (its stop bit set), or
// once let go.
class LaggingTap : public IProcessCapture {
 public:
  LaggingTap(const COutputRecorder& recorder, std::chrono::milliseconds lag) : recorder_(recorder), lag_(lag) {}
  int OnCapture(CAudioPacket& packet) override;
  // From now on every block goes on at once.
  void LetGo();

 private:
  using Clock = std::chrono::steady_clock;
  const COutputRecorder& recorder_;
  const std::chrono::milliseconds lag_;
  std::mutex mutex_;
  std::condition_variable letGo_;
  bool free_ = false;
  bool started_ = false;
  Clock::time_point first_;
  Clock::duration audio_{};  // before the block now handed on
};

}  // namespace audio_test
