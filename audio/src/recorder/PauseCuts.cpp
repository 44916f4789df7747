// Pauses: the stretches of each source's audio a pause leaves out, cut at
// the moment of the command in that source's own audio (which arrives
// late), and the stop's cut beside them; the recording's clock follows
// the commands and the end's moment, never the audio's arrival.
#include <algorithm>
#include <vector>

#include "audio/OutputRecorder.h"
#include "RecordingClock.h"

void COutputRecorder::Pause() {
  std::lock_guard<std::mutex> lock(pausesMutex_);
  if (phase_.load() == Phase::kStoppingThenStart) {
    // For the recording that start begins, not the one being stopped.
    startPaused_ = true;
    return;
  }
  if (state.fetch_or(kRecorderPaused) & kRecorderPaused) return;
  clock_->FollowPause(true);
  // A source not open yet (the start is opening it) is paused from its
  // first sample.
  for (int key = 0; key < kSourceKeys; ++key)
    pauses_[key].push_back({opened_[key] ? CaptureClockNs(key) : 0, INT64_MAX});
}

void COutputRecorder::Resume() {
  std::lock_guard<std::mutex> lock(pausesMutex_);
  startPaused_ = false;
  // As the pause: the waiting start's, not the recording being stopped.
  if (phase_.load() == Phase::kStoppingThenStart) return;
  if (!(state.fetch_and(~static_cast<uint32_t>(kRecorderPaused)) & kRecorderPaused)) return;
  clock_->FollowPause(false);
  for (int key = 0; key < kSourceKeys; ++key)
    if (!pauses_[key].empty() && pauses_[key].back().toNs == INT64_MAX)
      pauses_[key].back().toNs = opened_[key] ? CaptureClockNs(key) : 0;
}

void COutputRecorder::TakeEndMoment() {
  {
    std::lock_guard<std::mutex> lock(pausesMutex_);
    clock_->End();
  }
  MarkStopMoment();
}

bool COutputRecorder::StopMomentTaken() const {
  for (int key = 0; key < kSourceKeys; ++key)
    if (stopAtNs_[key].load() != INT64_MAX) return true;
  return false;
}

void COutputRecorder::CutPausedAndStopped(CAudioPacket& packet, int64_t at, int64_t beginAt, bool beginOnly) {
  const int64_t length = static_cast<int64_t>(packet.frames) * 1000000000 / packet.rate;
  std::vector<PausedStretch> cuts;
  if (!beginOnly) {
    std::lock_guard<std::mutex> lock(pausesMutex_);
    std::vector<PausedStretch>& pauses = pauses_[packet.tag];
    // Stretches this source's audio has passed are done with: it is
    // handed on in order.
    while (!pauses.empty() && pauses.front().toNs <= at) pauses.erase(pauses.begin());
    for (const PausedStretch& p : pauses)
      if (p.fromNs < at + length) cuts.push_back(p);
  }
  const int64_t stop = stopAtNs_[packet.tag].load();
  if (!beginOnly && stop < at + length) cuts.push_back({stop, INT64_MAX});
  if (beginAt > at) cuts.push_back({INT64_MIN, beginAt});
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
