// The end of a recording, a stop or an end by itself: where it falls in
// each source's audio, the wait for what is still on its way, and what is
// done about a source that will not bring it.
#include "StopCatchUp.h"

#include <string>

#include "audio/OutputRecorder.h"
#include "../AudioLog.h"

namespace {

int64_t SteadyNs(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

void COutputRecorder::MarkStopMoment() {
  for (int key = 0; key < kSourceKeys; ++key)
    if (opened_[key]) stopAtNs_[key] = std::min(stopAtNs_[key].load(), CaptureClockNs(key));
}

void COutputRecorder::NoteDelivery(const CAudioPacket& packet) {
  const int key = packet.tag;
  if (packet.standIn || !opened_[key]) return;
  const int64_t now = SteadyNs(std::chrono::steady_clock::now());
  const int64_t last = lastRealAtNs_[key].exchange(now);
  const int64_t gap = now - (last != 0 ? last : SteadyNs(openedAt_[key]));
  if (gap > longestGapNs_[key].load()) longestGapNs_[key] = gap;
}

stop_catch_up::SourceView COutputRecorder::ViewSource(int key, bool lost) const {
  stop_catch_up::SourceView v;
  v.open = opened_[key].load();
  if (!v.open) return v;
  v.lost = lost;
  v.capturedNs = capturedNs_[key].load();
  v.stopAtNs = stopAtNs_[key].load();
  const int64_t last = lastRealAtNs_[key].load();
  v.delivered = last != 0;
  v.quietForNs = SteadyNs(std::chrono::steady_clock::now()) - (last != 0 ? last : SteadyNs(openedAt_[key]));
  v.longestGapNs = longestGapNs_[key].load();
  return v;
}

void COutputRecorder::CatchUpWithEnd(const std::function<bool(std::chrono::milliseconds)>& waitSome) {
  using Clock = std::chrono::steady_clock;
  using stop_catch_up::SourceView;
  const Clock::time_point began = Clock::now();
  {
    // What the streams hold of the audio up to the end comes now, not
    // with their next whole fragment or run.
    std::lock_guard<std::mutex> lock(sourcesMutex_);
    for (auto& [key, source] : sources_) source->Device().HandOnAtOnce();
  }
  auto look = [&](SourceView(&views)[kSourceKeys]) {
    bool lost[kSourceKeys] = {};
    {
      std::lock_guard<std::mutex> lock(sourcesMutex_);
      for (auto& [key, source] : sources_)
        if (key >= 0 && key < kSourceKeys) lost[key] = source->Device().IsLost();
    }
    for (int key = 0; key < kSourceKeys; ++key) views[key] = ViewSource(key, lost[key]);
  };
  auto anyBehind = [](const SourceView(&views)[kSourceKeys]) {
    for (const SourceView& v : views)
      if (v.Behind()) return true;
    return false;
  };
  SourceView views[kSourceKeys];
  bool gaveUp = false;
  // Each source is waited for as long as it keeps delivering: a loaded
  // machine may hand audio on seconds late, and every sample of it played
  // before the end belongs to the file.
  for (;;) {
    look(views);
    bool awaited = false;
    for (const SourceView& v : views) awaited = awaited || v.Awaited();
    if (!awaited) break;
    if (Clock::now() - began >= stop_catch_up::kLongestWait || !waitSome(stop_catch_up::kLookEvery)) {
      gaveUp = true;
      break;
    }
  }
  const auto waitedMs = [&] {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count());
  };
  if (!anyBehind(views)) {
    AudioLog("the end waited %lld ms for the sources' audio up to it: all of it came", waitedMs());
    return;
  }
  // A source behind delivers nothing any more (or the wait was cut short):
  // the silence it held back for a quiet device is what it has.
  {
    std::lock_guard<std::mutex> lock(sourcesMutex_);
    for (auto& [key, source] : sources_) source->HandOnHeld();
  }
  // Only a source that has delivered can have held silence back (the
  // capture worker stands in for a device quiet for seconds).
  auto heldMayCome = [](const SourceView(&views)[kSourceKeys]) {
    for (const SourceView& v : views)
      if (v.Behind() && v.delivered) return true;
    return false;
  };
  const Clock::time_point heldBy = Clock::now() + stop_catch_up::kHandOnHeldWait;
  for (look(views); heldMayCome(views) && Clock::now() < heldBy; look(views))
    if (!waitSome(stop_catch_up::kLookEvery)) break;
  std::string why;
  for (int key = 0; key < kSourceKeys; ++key) {
    const SourceView& v = views[key];
    if (!v.Behind()) continue;
    why += " source " + std::to_string(key) + (v.lost ? " lost with the server," : "") + " quiet for " +
           std::to_string(v.quietForNs / 1000000) + " ms, " + std::to_string((v.stopAtNs - v.capturedNs) / 1000000) +
           " ms short of the end;";
  }
  AudioLog("the end waited %lld ms for the sources' audio up to it%s:%s", waitedMs(),
           gaveUp ? ", the longest it waits" : "", why.c_str());
  PadBehindSources();
}

void COutputRecorder::PadBehindSources() {
  // Where each source's audio reaches, in the recording's time (both start
  // at the common moment).
  int64_t reach[kSourceKeys] = {};
  for (int key = 0; key < kSourceKeys; ++key)
    reach[key] = opened_[key] ? std::min(capturedNs_[key].load(), stopAtNs_[key].load()) - leadAtOpenNs_[key] : -1;
  std::lock_guard<std::mutex> lock(sourcesMutex_);
  for (auto& [key, source] : sources_) {
    if (key < 0 || key >= kSourceKeys || !opened_[key]) continue;
    // A source that never delivered anything is a quiet device: its
    // silence runs to the end, as the capture worker stands in for it. One
    // that stopped delivering ends at its last audio, unless the other
    // source carries on: the mix keeps that one's time, in silence beside
    // it.
    int64_t until = stopAtNs_[key].load();
    if (lastRealAtNs_[key].load() != 0) {
      const int other = 1 - key;
      until = std::min(until, reach[other] < 0 ? INT64_MIN : reach[other] + leadAtOpenNs_[key]);
    }
    const int64_t missing = until - capturedNs_[key].load();
    int rate = lastRate_[key].load(), channels = lastChannels_[key].load();
    if (rate <= 0 || channels <= 0) {
      int frames = 0, ms = 0;
      source->Device().GetFormat(frames, channels, ms, rate);
    }
    if (missing <= 0 || rate <= 0 || channels <= 0) continue;
    AudioLog("source %d: %lld ms of silence beside the other source's audio up to the end", key,
             static_cast<long long>(missing / 1000000));
    // Through the same hand-on as the source's own audio: counted, and
    // whatever of it turns up later falls after the stop and is left out.
    const int count = static_cast<int>((missing * rate + 999999999) / 1000000000);
    CAudioPacket silence(count, channels, rate, PacketMilliseconds(count, rate), key);
    // Made up, and dropped should the sources never come back, only once the
    // recording knew them lost: a stop that came as the server went (a
    // session's end) keeps the time recorded before it, where the audio was
    // late, not missing.
    silence.standIn = !reconnecting_.empty();
    OnCapture(silence);
  }
}
