// Pauses: the stretches of each source's audio a pause leaves out, cut at
// the moment of the command in that source's own audio (which arrives
// late), and the stop's cut beside them.
#include <algorithm>
#include <vector>

#include "audio/OutputRecorder.h"
#include "RecordingClock.h"

void COutputRecorder::Pause() {
  std::lock_guard<std::mutex> lock(pausesMutex_);
  if (state.fetch_or(kRecorderPaused) & kRecorderPaused) return;
  clock_->FollowPause(true);
  for (int key = 0; key < kSourceKeys; ++key)
    if (opened_[key]) pauses_[key].push_back({CaptureClockNs(key), INT64_MAX});
}

void COutputRecorder::Resume() {
  std::lock_guard<std::mutex> lock(pausesMutex_);
  if (!(state.fetch_and(~static_cast<uint32_t>(kRecorderPaused)) & kRecorderPaused)) return;
  clock_->FollowPause(false);
  for (int key = 0; key < kSourceKeys; ++key)
    if (opened_[key] && !pauses_[key].empty() && pauses_[key].back().toNs == INT64_MAX)
      pauses_[key].back().toNs = CaptureClockNs(key);
}

void COutputRecorder::FollowStateBits(int key) {
  std::lock_guard<std::mutex> lock(pausesMutex_);
  std::vector<PausedStretch>& pauses = pauses_[key];
  const bool open = !pauses.empty() && pauses.back().toNs == INT64_MAX;
  const bool paused = state.load() & kRecorderPaused;
  // The paused bit set or cleared directly, not through Pause or Resume:
  // the pause begins or ends when this source learns of it.
  if (paused && !open) pauses.push_back({CaptureClockNs(key), INT64_MAX});
  if (!paused && open) pauses.back().toNs = CaptureClockNs(key);
  clock_->FollowPause(paused);
}

void COutputRecorder::CutPausedAndStopped(CAudioPacket& packet, int64_t at) {
  const int64_t length = static_cast<int64_t>(packet.frames) * 1000000000 / packet.rate;
  std::vector<PausedStretch> cuts;
  {
    std::lock_guard<std::mutex> lock(pausesMutex_);
    std::vector<PausedStretch>& pauses = pauses_[packet.tag];
    // Stretches this source's audio has passed are done with: it is
    // handed on in order.
    while (!pauses.empty() && pauses.front().toNs <= at) pauses.erase(pauses.begin());
    for (const PausedStretch& p : pauses)
      if (p.fromNs < at + length) cuts.push_back(p);
  }
  const int64_t stop = stopAtNs_[packet.tag].load();
  if (stop < at + length) cuts.push_back({stop, INT64_MAX});
  if (cuts.empty()) return;

  // The frame at a capture time, rounded to the nearest, within the packet.
  auto frameAt = [&](int64_t ns) -> int64_t {
    if (ns <= at) return 0;
    if (ns >= at + length) return packet.frames;
    return std::min<int64_t>(packet.frames, ((ns - at) * packet.rate + 500000000) / 1000000000);
  };
  std::vector<bool> dropped(static_cast<size_t>(packet.frames), false);
  for (const PausedStretch& c : cuts)
    for (int64_t f = frameAt(c.fromNs), end = frameAt(c.toNs); f < end; ++f) dropped[f] = true;
  size_t kept = 0;
  const size_t channels = static_cast<size_t>(packet.channels);
  for (size_t f = 0; f < dropped.size(); ++f) {
    if (dropped[f]) continue;
    if (kept != f)
      std::copy_n(packet.samples.begin() + f * channels, channels, packet.samples.begin() + kept * channels);
    ++kept;
  }
  packet.frames = static_cast<int32_t>(kept);
  packet.samples.resize(kept * channels);
}
