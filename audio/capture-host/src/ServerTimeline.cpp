#include "capture-host/ServerTimeline.h"

#include <algorithm>
#include <vector>

namespace capture_host {

namespace {

constexpr int64_t kNsPerSecond = 1000000000;
// The server's moments come on the wall clock and are moved to the steady
// clock by reading both, one after the other.
constexpr int64_t kBoundSlackNs = 1000000;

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
  receivedFrames_ = receivedAtNs_ = lastLateNs_ = roundAtNs_ = 0;
  answered_ = false;
}

void ServerTimeline::Received(int64_t frames, int64_t atNs) {
  if (frames <= receivedFrames_) return;
  receivedFrames_ = frames;
  receivedAtNs_ = atNs;
}

void ServerTimeline::Note(int64_t frame, int64_t momentNs, bool bounded, Stamp stamp, int64_t answeredAtNs) {
  if (rate_ <= 0 || momentNs == 0) return;
  int64_t origin = momentNs - FramesNs(frame, rate_);
  lastLateNs_ = 0;
  if (bounded && receivedFrames_ > 0) {
    // The newest frame received was captured by the time it was received:
    // the answer is taken no later than that says. Where the stream really
    // went on later (a server that lost time), the frames after the loss
    // reached this process later too, and the bound moves with them.
    const int64_t latest = receivedAtNs_ + kBoundSlackNs - FramesNs(receivedFrames_ - 1, rate_);
    if (origin > latest) {
      lastLateNs_ = origin - latest;
      origin = latest;
    }
  }
  if (stamp == Stamp::kAnswered) {
    // Each answer is early by what was left of its cycle: the latest
    // stands. Answers of one round share a cycle; the latest of them is
    // the round's.
    const bool sameRound = answered_ && !origins_.empty() && answeredAtNs - roundAtNs_ < kOneRoundNs;
    answered_ = true;
    if (sameRound) {
      origins_.back() = std::max(origins_.back(), origin);
    } else {
      origins_.push_back(origin);
      roundAtNs_ = answeredAtNs;
    }
    while (origins_.size() > kAnswersKept) origins_.pop_front();
    origin_ = *std::max_element(origins_.begin(), origins_.end());
    return;
  }
  answered_ = false;
  origins_.push_back(origin);
  while (origins_.size() > kAnswersKept) origins_.pop_front();
  std::vector<int64_t> sorted(origins_.begin(), origins_.end());
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  origin_ = sorted[sorted.size() / 2];
}

int64_t ServerTimeline::MomentOf(int64_t frame) const { return Known() ? origin_ + FramesNs(frame, rate_) : 0; }

}  // namespace capture_host
