// The end of a recording, a stop or an end by itself: where it falls in
// each source's audio, the wait for what is still on its way, and what is
// done about a source that will not bring it.
#include "StopCatchUp.h"

#include <string>

#include "audio/OutputRecorder.h"
#include "../AudioLog.h"

using stop_catch_up::SteadyNs;

void COutputRecorder::MarkStopMoment() {
  // The first end's moment stands (the user's stop before an end by
  // itself), and so for a source that opened after it.
  int64_t none = 0;
  endAtNs_.compare_exchange_strong(none, SteadyNs(std::chrono::steady_clock::now()));
  const int64_t end = endAtNs_.load();
  for (int key = 0; key < kSourceKeys; ++key)
    if (opened_[key]) stopAtNs_[key] = std::min(stopAtNs_[key].load(), end - SteadyNs(openedAt_[key]));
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

stop_catch_up::Verdict stop_catch_up::SourceView::Decide() const {
  using State = capture_host::StreamDelivery::State;
  if (lost || server.state == State::kEnded) return Verdict::kEnded;
  if (server.holdsBlocks) return Verdict::kAwaited;
  if (server.state == State::kSuspended) return Verdict::kSuspended;
  if (!server.sourceKnown || server.fedBy > 0) return Verdict::kAwaited;
  if (server.indexStillMs >= server.writeDueMs) return Verdict::kWritesNothing;
  return Verdict::kAwaited;
}

std::string stop_catch_up::SourceView::Describe() const {
  std::string rule;
  const Verdict verdict = Decide();
  if (HandingOn()) rule = "it is handing audio on";
  else if (verdict == Verdict::kEnded) rule = "its stream ended: not waited for";
  else if (verdict == Verdict::kSuspended) rule = "the server suspended its source: not waited for, it played silence";
  else if (verdict == Verdict::kWritesNothing)
    rule = "the server writes nothing into its stream (still longer than its latency figures allow): not waited for";
  else if (server.holdsBlocks) rule = "its stream holds audio not handed on yet";
  else if (!server.sourceKnown) rule = "the server has not said yet what its source does";
  else if (server.fedBy > 0)
    rule = "its sink is played into by " + std::to_string(server.fedBy) + " stream(s): it renders again";
  else rule = "its source runs, and the server's latency figures allow a write yet";
  auto ms = [](int64_t ns) { return std::to_string(ns / 1000000); };
  return rule + " (" + ms(stopAtNs - capturedNs) + " ms short of the end, " + (delivered ? "" : "nothing delivered, ") +
         "quiet for " + ms(quietForNs) + " ms, at most " + ms(longestGapNs) +
         " ms before; the server's index still for " + std::to_string(server.indexStillMs) +
         " ms of prompt answers, a write due within " + std::to_string(server.writeDueMs) + " ms, its last answer " +
         (server.sinceAnswerMs < 0 ? std::string("none yet") : std::to_string(server.sinceAnswerMs) + " ms ago") +
         ", a question waiting " + std::to_string(server.waitingMs) + " ms)";
}

int64_t stop_catch_up::SilenceUntilNs(Verdict verdict, bool delivered, int64_t capturedNs, int64_t stopAtNs,
                                      int64_t otherReachNs) {
  int64_t until = stopAtNs;
  // The server says what it gives: silence.
  const bool silent = verdict == Verdict::kSuspended || verdict == Verdict::kWritesNothing;
  const bool quietDevice = !delivered && verdict != Verdict::kEnded;
  if (!silent && !quietDevice) until = otherReachNs < 0 ? capturedNs : std::min(stopAtNs, otherReachNs);
  return std::max(capturedNs, std::min(until, stopAtNs));
}

int64_t stop_catch_up::FramesIn(int64_t ns, int rate) {
  if (ns <= 0 || rate <= 0) return 0;
  constexpr int64_t kNsPerSecond = 1000000000;
  const int64_t seconds = ns / kNsPerSecond, rest = ns % kNsPerSecond;
  if (seconds >= INT64_MAX / rate - 1) return INT64_MAX;
  // rest * rate stays below 2^31 seconds' worth of nanoseconds.
  return seconds * rate + (rest * rate + kNsPerSecond - 1) / kNsPerSecond;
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
    bool lost[kSourceKeys] = {}, workerHolds[kSourceKeys] = {}, holdsSilence[kSourceKeys] = {};
    capture_host::StreamDelivery server[kSourceKeys];
    {
      std::lock_guard<std::mutex> lock(sourcesMutex_);
      for (auto& [key, source] : sources_) {
        if (key < 0 || key >= kSourceKeys) continue;
        // One awaiting its server, or given up, delivers nothing yet.
        const Await awaited = await_[key].load();
        lost[key] = source->Device().IsLost() || awaited == Await::kAwaiting || awaited == Await::kGaveUp;
        server[key] = source->Device().Delivery();
        workerHolds[key] = source->HoldsDelivered();
        holdsSilence[key] = source->HoldsSilence();
      }
    }
    for (int key = 0; key < kSourceKeys; ++key) {
      views[key] = ViewSource(key, lost[key]);
      views[key].server = server[key];
      views[key].workerHolds = workerHolds[key];
      views[key].workerHoldsSilence = holdsSilence[key];
    }
  };
  auto anyBehind = [](const SourceView(&views)[kSourceKeys]) {
    for (const SourceView& v : views)
      if (v.Behind()) return true;
    return false;
  };
  SourceView views[kSourceKeys];
  bool gaveUp = false;
  // Each source is waited for as long as the server says its audio is on
  // its way: a loaded machine may hand it on seconds late, and every
  // sample of it played before the end belongs to the file.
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
  // Held silence, and audio behind it, on its way from the capture worker.
  auto heldMayCome = [](const SourceView(&views)[kSourceKeys]) {
    for (const SourceView& v : views)
      if (v.Behind() && (v.workerHoldsSilence || v.workerHolds)) return true;
    return false;
  };
  const Clock::time_point heldBy = Clock::now() + stop_catch_up::kHandOnHeldWait;
  std::string why;
  for (int key = 0; key < kSourceKeys; ++key)
    if (views[key].Behind()) why += " source " + std::to_string(key) + ": " + views[key].Describe() + ";";
  for (look(views); heldMayCome(views) && Clock::now() < heldBy; look(views))
    if (!waitSome(stop_catch_up::kLookEvery)) break;
  AudioLog("the end waited %lld ms for the sources' audio up to it%s:%s", waitedMs(),
           gaveUp ? ", the longest it waits" : "", why.c_str());
  stop_catch_up::Verdict verdicts[kSourceKeys];
  for (int key = 0; key < kSourceKeys; ++key) verdicts[key] = views[key].Decide();
  PadBehindSources(verdicts);
}

void COutputRecorder::PadBehindSources(const stop_catch_up::Verdict* verdicts) {
  // Where each source's audio reaches, in the recording's time (both start
  // at the common moment).
  int64_t reach[kSourceKeys] = {};
  for (int key = 0; key < kSourceKeys; ++key)
    reach[key] =
        opened_[key] ? SteadyNs(openedAt_[key]) + std::min(capturedNs_[key].load(), stopAtNs_[key].load()) : -1;
  std::lock_guard<std::mutex> lock(sourcesMutex_);
  for (auto& [key, source] : sources_) {
    if (key < 0 || key >= kSourceKeys || !opened_[key]) continue;
    const int64_t stopAt = stopAtNs_[key].load(), captured = capturedNs_[key].load();
    if (stopAt == INT64_MAX) continue;  // no end marked in its audio
    const int other = 1 - key;
    const bool delivered = lastRealAtNs_[key].load() != 0;
    const stop_catch_up::Verdict verdict = verdicts[key];
    const int64_t until = stop_catch_up::SilenceUntilNs(
        verdict, delivered, captured, stopAt,
        reach[other] < 0 ? -1 : std::max<int64_t>(0, reach[other] - SteadyNs(openedAt_[key])));
    if (until <= captured) continue;
    const int64_t missing = until - captured;
    int rate = lastRate_[key].load(), channels = lastChannels_[key].load();
    if (rate <= 0 || channels <= 0) {
      int frames = 0, ms = 0;
      source->Device().GetFormat(frames, channels, ms, rate);
    }
    if (rate <= 0 || channels <= 0) continue;
    AudioLog(verdict == stop_catch_up::Verdict::kSuspended
                 ? "source %d: %lld ms of silence up to the end, as its suspended source played"
             : delivered ? "source %d: %lld ms of silence beside the other source's audio up to the end"
                         : "source %d delivered nothing: %lld ms of silence up to the end",
             key, static_cast<long long>(missing / 1000000));
    // Through the same hand-on as the source's own audio: counted, and
    // whatever of it turns up later falls after the stop and is left out.
    // A second at a time, as the source's own packets come.
    for (int64_t left = stop_catch_up::FramesIn(missing, rate); left > 0;) {
      const int count = static_cast<int>(std::min<int64_t>(left, rate));
      left -= count;
      CAudioPacket silence(count, channels, rate, PacketMilliseconds(count, rate), key);
      // Made up, and dropped should the sources never come back, only once
      // the recording knew them lost: a stop that came as the server went
      // (a session's end) keeps the time recorded before it, where the
      // audio was late, not missing.
      silence.standIn = !reconnecting_.empty();
      silence.madeUp = true;
      HandOn(silence);
    }
  }
}
