// A sine tone played into a PulseAudio sink, for tests and benches that
// record what the server plays.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace test_support {

// Plays a sine of `frequency` Hz at `amplitude` (0..1 of full scale) into
// `sink` until destroyed. Construction returns once the sink plays the tone
// (at most a few seconds), so a capture started then records it at once.
// With a `channelMap` (the server's names, "front-left,front-right,..."),
// the stream has those channels and the tone is in channel `toneChannel`
// alone, as `pacat --channel-map=...` plays a file with one loud channel;
// otherwise the same tone in two channels.
class TonePlayer {
 public:
  TonePlayer(const std::string& sink, double frequency, double amplitude, const std::string& channelMap = "",
             int toneChannel = 0);
  // The same tone in each channel of the map whose bit is set in
  // `toneChannels` (bit 0 the map's first channel).
  TonePlayer(const std::string& sink, double frequency, double amplitude, const std::string& channelMap,
             unsigned toneChannels);
  ~TonePlayer();
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;
  bool Started() const { return started_; }

 private:
  void WaitUntilHeard(const std::string& sink);
  void Run(std::string sink, double frequency, double amplitude, std::string channelMap, unsigned toneChannels);
  std::atomic<bool> stop_{false};
  std::atomic<bool> started_{false};
  std::atomic<bool> ready_{false};
  std::thread thread_;
};

}  // namespace test_support
