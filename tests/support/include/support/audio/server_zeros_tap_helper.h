// Runs of exact digital silence in the audio the sound server handed over
// for one source, as opposed to silence this program made up. On a loaded
// machine PipeWire may hand a capture stream a whole graph cycle of zeros
// (one quantum: 512 frames, 10.7 ms at 48 kHz, beside low-latency players;
// 2048, 43 ms, beside players at their default latency) where its sink
// played: at a new stream's start, and now and then later, while another
// client's capture of the same sink shows none. A recording holds those
// as the server gave them; a check of its content excuses a run of zeros
// only where such a run of the server's stands.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "audio/AudioPacket.h"

namespace audio_test {

// Set as the recorder's tap of a source (SetCaptureTap), which sees every
// block the source hands on before the recorder takes it; blocks go on to
// `next`, if any, afterwards.
class ServerZerosTap : public IProcessCapture {
 public:
  explicit ServerZerosTap(IProcessCapture* next = nullptr) : next_(next) {}
  int OnCapture(CAudioPacket& packet) override;
  // The lengths (s) of the server's runs of zeros of half a 10-ms block or
  // more since the last call, a run still going on included; the tally
  // starts afresh.
  std::vector<double> Take();

 private:
  void EndRun();
  IProcessCapture* const next_;
  std::mutex mutex_;
  long run_ = 0;  // frames
  int rate_ = 0;
  std::vector<double> runs_;
};

// Moves each run of `zeroRuns` ("zeros@<s>+<s> ...", as a take's check
// lists them) that one of `serverRuns` at least as long (within the
// listing's rounding) accounts for to `excused`; each server run excuses
// one run.
void ExcuseTheServersZeros(std::string& zeroRuns, std::string& excused, std::vector<double> serverRuns);

// The seconds of the server's runs in all.
double Total(const std::vector<double>& serverRuns);

}  // namespace audio_test
