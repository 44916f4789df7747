#include "capture-host/ServerTimeline.h"

#include <algorithm>
#include <vector>

namespace capture_host {

namespace {

constexpr int64_t kNsPerSecond = 1000000000;

// Nanoseconds of `frames` frames at `rate`, without overflow for any
// length a stream can have.
int64_t FramesNs(int64_t frames, int rate) {
  if (rate <= 0) return 0;
  const int64_t seconds = frames / rate, rest = frames % rate;
  return seconds * kNsPerSecond + rest * kNsPerSecond / rate;
}

}  // namespace

void ServerTimeline::Start(int rate) {
  rate_ = rate;
  origins_.clear();
  origin_ = 0;
}

void ServerTimeline::Note(int64_t frame, int64_t momentNs) {
  if (rate_ <= 0 || momentNs == 0) return;
  origins_.push_back(momentNs - FramesNs(frame, rate_));
  while (origins_.size() > kAnswersKept) origins_.pop_front();
  std::vector<int64_t> sorted(origins_.begin(), origins_.end());
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  origin_ = sorted[sorted.size() / 2];
}

int64_t ServerTimeline::MomentOf(int64_t frame) const { return Known() ? origin_ + FramesNs(frame, rate_) : 0; }

}  // namespace capture_host
