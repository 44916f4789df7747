// Where a recording's file begins, decided here alone: at the start's key
// when any source has audio from the key on (the kept system sound) or
// opened as one of several; a microphone alone at its first audio.
#include <algorithm>
#include <chrono>

#include "audio/OutputRecorder.h"
#include "../AudioLog.h"
#include "RecordingClock.h"
#include "StopCatchUp.h"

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
