#include "support/audio/lagging_tap_helper.h"

#include <algorithm>

namespace audio_test {

int LaggingTap::OnCapture(CAudioPacket& packet) {
  if (packet.rate <= 0) return 0;
  std::unique_lock<std::mutex> lock(mutex_);
  const Clock::time_point now = Clock::now();
  if (!started_) {
    started_ = true;
    first_ = now;
  }
  const Clock::time_point due = first_ + audio_ + lag_;
  audio_ += std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(static_cast<int64_t>(packet.frames) * 1000000000 / packet.rate));
  // Woken early only to be let go; the stop bit is looked at every few
  // milliseconds, as nothing signals it.
  while (!free_ && !(recorder_.state.load() & kRecorderStopRequested) && Clock::now() < due)
    letGo_.wait_until(lock, std::min(due, Clock::now() + std::chrono::milliseconds(5)));
  return 0;
}

void LaggingTap::LetGo() {
  std::lock_guard<std::mutex> lock(mutex_);
  free_ = true;
  letGo_.notify_all();
}

}  // namespace audio_test
