// Where a recording's file begins, decided here alone: at the start's key
// when any source has audio from the key on (the kept system sound) or
// opened as one of several; a microphone alone at its first audio.
#include <algorithm>
#include <chrono>

#include "audio/OutputRecorder.h"
#include "../AudioLog.h"
#include "RecordingClock.h"
#include "StopCatchUp.h"

std::chrono::steady_clock::time_point COutputRecorder::DecideBeginning(int64_t keptFrom) {
  using TimePoint = std::chrono::steady_clock::time_point;
  const TimePoint key = beganAt_;
  // Where the kept system sound's history begins when it reaches back less
  // far than the key (a key pressed while the last stop's work ran may be
  // older than the history kept, or the server held its audio back): its
  // audio begins there, not at the key. The other source's own audio from
  // the key on (the stream the last stop left open) is not cut to it.
  TimePoint keptBegins = key;
  if (keptFrom > stop_catch_up::SteadyNs(key)) {
    AudioLog("the kept system sound reaches back %lld ms less than the start's key: its audio begins there",
             static_cast<long long>((keptFrom - stop_catch_up::SteadyNs(key)) / 1000000));
    keptBegins = TimePoint(std::chrono::nanoseconds(keptFrom));
  }
  // Each source's audio begins at the key (a stream open before it, kept
  // or left open by the last stop) or at its open; the file begins with
  // the first of them, and a source whose audio begins later has silence
  // before it (a microphone opened after the kept system sound), rather
  // than the other's audio from the key cut to it. A source opened only
  // after the stop's key (keys pressed while the last stop's work ran)
  // counts only when no other opened before: alone, it makes an empty
  // recording.
  TimePoint first = TimePoint::max(), late = TimePoint::max();
  const int64_t end = endAtNs_.load();
  for (int source = 0; source < kSourceKeys; ++source) {
    if (!opened_[source]) continue;
    const bool afterEnd = end != 0 && stop_catch_up::SteadyNs(openedAt_[source]) >= end;
    TimePoint& into = afterEnd ? late : first;
    const TimePoint from = source == 1 && keptFrom != 0 ? keptBegins : key;
    into = std::min(into, std::max(openedAt_[source], from));
  }
  if (first == TimePoint::max()) first = late;
  if (first == TimePoint::max()) first = keptBegins;  // nothing opened: the recording ends at once
  beginAtNs_ = stop_catch_up::SteadyNs(first);
  return first;
}

bool COutputRecorder::SettleBegin(bool all) {
  if (beginSettled_) return true;
  // A source with audio from the key on (the system sound) holds the
  // file's beginning there: a microphone whose first audio comes later is
  // silent before it, rather than the other's audio cut to it.
  for (int key = 0; key < kSourceKeys; ++key)
    if (opened_[key] && !beginsAtFirstAudio_[key]) return beginSettled_ = true;
  int64_t begin = beginAtNs_.load();
  for (int key = 0; key < kSourceKeys; ++key) {
    if (!opened_[key] || !beginsAtFirstAudio_[key]) continue;
    if (ripening_[key].empty()) {
      if (!all) return false;
      continue;
    }
    // Silence standing in for it (a device that captures nothing) tells
    // no moment: the file begins as it would without.
    if (const int64_t first = ripening_[key].front()->capturedAtNs; first != 0) begin = std::max(begin, first);
  }
  // Nothing captured before the stop: the file keeps its time, the source
  // silent in it (beside the other source's audio).
  if (const int64_t end = endAtNs_.load(); end != 0 && begin >= end) begin = beginAtNs_.load();
  if (begin > beginAtNs_.load()) {
    AudioLog("the recording begins with its sources' first audio, %lld ms after they opened",
             static_cast<long long>((begin - beginAtNs_.load()) / 1000000));
    clock_->StartLater(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(begin)));
    beginAtNs_ = begin;
  }
  beginSettled_ = true;
  return true;
}
