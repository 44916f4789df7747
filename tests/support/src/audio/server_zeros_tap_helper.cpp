#include "support/audio/server_zeros_tap_helper.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <sstream>

namespace audio_test {

namespace {

// Half a 10-ms block: a shorter run cannot quiet a block by itself, and no
// played sound has one (a tone crosses zero a sample at a time). A
// PipeWire graph cycle of zeros is one quantum long: 10.7 ms at 512 frames
// (low-latency players), 43 ms at 2048 (players at their default latency).
constexpr double kShortestRunSeconds = 0.005;

}  // namespace

int ServerZerosTap::OnCapture(CAudioPacket& packet) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (packet.standIn || packet.channels <= 0 || packet.rate <= 0) {
      EndRun();
    } else {
      const size_t channels = static_cast<size_t>(packet.channels);
      for (size_t f = 0; f < static_cast<size_t>(packet.frames); ++f) {
        const auto* frame = packet.samples.data() + f * channels;
        if (std::all_of(frame, frame + channels, [](int16_t s) { return s == 0; })) {
          ++run_;
          rate_ = packet.rate;
        } else {
          EndRun();
        }
      }
    }
  }
  return next_ ? next_->OnCapture(packet) : 0;
}

void ServerZerosTap::EndRun() {
  if (run_ > 0 && rate_ > 0 && static_cast<double>(run_) / rate_ >= kShortestRunSeconds)
    runs_.push_back(static_cast<double>(run_) / rate_);
  run_ = 0;
}

std::vector<double> ServerZerosTap::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  EndRun();
  std::vector<double> runs;
  runs.swap(runs_);
  return runs;
}

void ExcuseTheServersZeros(std::string& zeroRuns, std::string& excused, std::vector<double> serverRuns) {
  std::istringstream listed(zeroRuns);
  std::string run, kept;
  while (listed >> run) {
    double at = 0, length = 0;
    // The listing rounds to the nearest 10 ms; a file's run of the
    // server's zeros is no longer than the server's (a resampler only
    // shortens it).
    const auto match = std::sscanf(run.c_str(), "zeros@%lf+%lf", &at, &length) == 2
                           ? std::find_if(serverRuns.begin(), serverRuns.end(),
                                          [&](double server) { return server >= length - 0.0051; })
                           : serverRuns.end();
    if (match == serverRuns.end()) {
      kept += run + " ";
      continue;
    }
    serverRuns.erase(match);
    excused += run + "(the server's) ";
  }
  zeroRuns = kept;
}

double Total(const std::vector<double>& serverRuns) {
  return std::accumulate(serverRuns.begin(), serverRuns.end(), 0.0);
}

}  // namespace audio_test
