#include "capture-host/MissingTimeWatch.h"

#include <algorithm>
#include <vector>

namespace capture_host {

namespace {
// Windows whose spread sets the step a loss must exceed: their median, so
// that one window that met a loaded moment does not move it.
constexpr size_t kSpreads = 5;
// A loss is a step above this share of the spread.
constexpr double kStepOfSpread = 0.7;
// The first few samples set the first floor, so that a loss soon after a
// start is found: their least lag stands above the true one by a part of
// a cycle at most, which a loss found against it may lack.
constexpr int kFirstSamples = 3;
}  // namespace

void MissingTimeWatch::Reset() {
  started_ = false;
  filled_ = 0;
  floorKnown_ = false;
  spreads_.clear();
}

int64_t MissingTimeWatch::Sample(int64_t serverUs, int64_t deliveredUs) {
  if (!started_) {
    started_ = true;
    originServerUs_ = serverUs;
    originDeliveredUs_ = deliveredUs;
  }
  windowServerUs_[filled_] = serverUs;
  window_[filled_++] = (serverUs - originServerUs_) - (deliveredUs - originDeliveredUs_);
  if (!floorKnown_ && filled_ == kFirstSamples) {
    const auto least = std::min_element(window_.begin(), window_.begin() + filled_);
    floorUs_ = *least;
    floorServerUs_ = windowServerUs_[least - window_.begin()];
    floorKnown_ = true;
    filled_ = 0;
    return 0;
  }
  if (filled_ < kWindow) return 0;
  filled_ = 0;

  std::array<int64_t, kWindow> sorted = window_;
  std::sort(sorted.begin(), sorted.end());
  const int64_t least = sorted.front();
  const int64_t leastAt = windowServerUs_[std::min_element(window_.begin(), window_.end()) - window_.begin()];
  // The second largest: one sample the server answered late does not
  // count as wandering.
  spreads_.push_back(sorted[kWindow - 2] - least);
  if (spreads_.size() > kSpreads) spreads_.pop_front();
  std::vector<int64_t> spreads(spreads_.begin(), spreads_.end());
  std::nth_element(spreads.begin(), spreads.begin() + spreads.size() / 2, spreads.end());
  const int64_t spread = spreads[spreads.size() / 2];

  const int64_t last = floorUs_, lastAt = floorServerUs_;
  floorUs_ = least;
  floorServerUs_ = leastAt;
  const int64_t step = std::max<int64_t>(kMinStepUs, static_cast<int64_t>(kStepOfSpread * spread));
  if (least - last < step) return 0;
  // Audio lost between the two floors' samples: no more than the server's
  // clock ran between them.
  return std::min(least - last, std::max<int64_t>(0, leastAt - lastAt));
}

}  // namespace capture_host
