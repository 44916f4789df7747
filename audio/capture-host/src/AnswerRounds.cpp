#include "capture-host/AnswerRounds.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace capture_host {

void AnswerRounds::Start(int64_t nowNs) {
  startNs_ = nowNs;
  // Questions already asked stay in the count (their answers still come,
  // in turn) but vouch for nothing of this start.
  for (int64_t& asked : asked_) asked = std::min(asked, nowNs - 1);
  lastAskedNs_ = nowNs;
  index_ = 0;
  written_ = false;
  stillNs_ = 0;
  lastPrompt_ = false;
  answeredSinceStart_ = false;
  lastPromptAskedNs_ = 0;
  vouchedAtNs_ = 0;
  answeredAtNs_ = 0;
  lastHeld_ = false;
  lastTripNs_ = 0;
}

bool AnswerRounds::Ask(int64_t nowNs) {
  if (!CanAsk()) return false;
  asked_.push_back(nowNs);
  spacing_.push_back(nowNs - lastAskedNs_);
  lastAskedNs_ = nowNs;
  return true;
}

void AnswerRounds::Answer(int64_t nowNs, int64_t writeIndex) {
  bool prompt = false, sinceStart = false;
  int64_t askedNs = 0;
  if (!asked_.empty()) {
    askedNs = asked_.front();
    const int64_t spacing = spacing_.front();
    asked_.pop_front();
    spacing_.pop_front();
    sinceStart = askedNs >= startNs_;
    lastTripNs_ = nowNs - askedNs;
    prompt = sinceStart && lastTripNs_ <= std::max({kPromptFloorNs, spacing / 4, PaceBoundNs()});
    lastHeld_ = sinceStart && !prompt;
    trips_.push_back(lastTripNs_);
    if (trips_.size() > kPaceAnswers) trips_.pop_front();
  }
  answeredAtNs_ = nowNs;
  if (writeIndex >= 0 && writeIndex != index_) {
    index_ = writeIndex;
    written_ = true;
    stillNs_ = 0;
  } else if (prompt && writeIndex >= 0) {
    // Still from the last prompt question (or the start, when no answer
    // came since) to this one, when nothing held or unasked lies between.
    const int64_t from = lastPrompt_ ? lastPromptAskedNs_ : (answeredSinceStart_ ? -1 : startNs_);
    if (from >= 0 && askedNs > from) stillNs_ += askedNs - from;
  }
  lastPrompt_ = prompt;
  answeredSinceStart_ = answeredSinceStart_ || sinceStart;
  if (prompt) {
    lastPromptAskedNs_ = askedNs;
    vouchedAtNs_ = std::max(vouchedAtNs_, askedNs);
  }
}

int64_t AnswerRounds::PaceBoundNs() const {
  if (trips_.size() < kPaceAnswersLeast) return 0;
  std::vector<int64_t> sorted(trips_.begin(), trips_.end());
  const auto quarter = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 4);
  std::nth_element(sorted.begin(), quarter, sorted.end());
  return kPaceTimes * *quarter;
}

}  // namespace capture_host
