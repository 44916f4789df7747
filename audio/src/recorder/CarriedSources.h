// The sources a stop leaves open for a start pressed while the stop's work
// runs: a stream closed at the end of that work and opened again has no
// audio for the time between the start's key and its open (a second or
// more on a loaded machine, all of it when the stop was pressed too), so
// each source goes on capturing into a history of its own from the stop
// on, and the start takes the stream over with what it captured since
// its key, as a recording takes over the kept system sound.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "audio/AudioPacket.h"

class CAudioRecoder;

namespace carried {

// What each source's captured audio does.
enum class Mode {
  kPass,  // goes to the recording only
  kKeep,  // kept for a start to come, and goes to the recording (ending, or one between keys)
  kHold,  // kept only: no recording has the source until a start takes it over
};

// History kept while no start waits: a packet handed on late may hold
// audio from before a key pressed now.
constexpr int64_t kRecentNs = 4'000'000'000LL;
// The most kept for starts that wait (their keys' audio from the oldest
// key on), should the stop's work take this long: it is handed on at once
// when the start begins, and both sources' blocks of this long fit in the
// recorder's queue (kRecorderQueueCapacity) beside what comes meanwhile.
constexpr int64_t kMostNs = 25'000'000'000LL;

// The end of a packet's audio by its capture moment (steady ns).
int64_t EndNs(const CAudioPacket& packet);

struct Source {
  Mode mode = Mode::kPass;
  // Open, and no recording has it (parked at a recording's end).
  std::unique_ptr<CAudioRecoder> recoder;
  // Taken over by the recording being begun, its history not handed on yet.
  bool taken = false;
  std::chrono::steady_clock::time_point openedAt;
  std::deque<CAudioPacket> history;  // oldest first, timed packets only
  bool trimmedSaid = false;
};

class Sources {
 public:
  static constexpr int kKeys = 2;
  // Under the lock; the sources' capture workers take it for each packet,
  // and it is taken before the recorder's leaf locks (a replay hands the
  // history on under it), after its sources' lock.
  std::mutex mutex;
  Source at[kKeys];
  // A stop's work runs: what the sources capture is kept.
  bool keeping = false;

  // Whether the capture worker's `packet` goes on to the recording; keeps
  // it for a start to come where the source's mode says so.
  bool Take(const CAudioPacket& packet);
  // From where the starts waiting need their sources' audio (steady ns;
  // 0: none waits, the recent seconds are kept). Lowered to the key of a
  // start asked for; set for the starts left once one is recorded.
  void KeepFromAtMost(int64_t keyNs);
  void KeepFrom(int64_t keyNs) { keepFromNs_ = keyNs; }
  int64_t KeepFromNs() const { return keepFromNs_.load(); }

 private:
  // Drops what no waiting start needs from the front of `history`.
  void Trim(Source& source, int key);
  std::atomic<int64_t> keepFromNs_{0};
};

}  // namespace carried
