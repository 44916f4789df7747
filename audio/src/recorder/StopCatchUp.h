// How long the end of a recording waits for each source's audio still on
// its way: as long as the source keeps delivering, however late a loaded
// machine makes it, and not at all for one that has gone quiet.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "audio/AudioRecoder.h"

namespace stop_catch_up {

// A source quiet for this long is taken for one that delivers nothing:
// the capture worker stands in for it with silence after as long.
constexpr int64_t kQuietFloorNs = kCaptureSilenceAfterMs * 1000000LL;
// However long a source's hand-ons were apart before, one quiet for this
// long is not waited for any more.
constexpr int64_t kQuietCeilingNs = 20'000'000'000LL;
// The longest any end waits, for sources that keep delivering but never
// catch up (a clock far off its rate).
constexpr std::chrono::seconds kLongestWait{30};
// A source that has delivered nothing since it opened is a quiet device
// (a suspended or silent one) once this long has passed: a live one hands
// on its first fragment well within it, and a short recording's stop is
// not held up for a device that never speaks.
constexpr int64_t kFirstAudioWithinNs = 500'000'000LL;
// How long the silence a source held back for a quiet device is given to
// reach the recorder once asked for.
constexpr std::chrono::milliseconds kHandOnHeldWait{300};
// How often the wait looks at the sources when none hands anything on.
constexpr std::chrono::milliseconds kLookEvery{50};

// How long a source may hand on nothing before the end stops waiting for
// it: three times the longest it has gone quiet in this recording (a
// source minimised into long runs, or slowed by load, is given time in
// step), never less than the capture worker's own silence wait.
inline int64_t QuietBoundNs(int64_t longestGapNs) {
  return std::clamp<int64_t>(3 * longestGapNs, kQuietFloorNs, kQuietCeilingNs);
}

// What the end knows of one source when it looks.
struct SourceView {
  bool open = false;
  bool lost = false;         // its stream ended with the sound server
  int64_t capturedNs = 0;    // audio handed on so far, by its capture clock
  int64_t stopAtNs = 0;      // where the end falls in it
  int64_t quietForNs = 0;    // since its last real audio (or its open)
  int64_t longestGapNs = 0;  // between real hand-ons, this recording
  bool delivered = false;    // any real audio this recording
  bool Behind() const { return open && capturedNs < stopAtNs; }
  // Still delivering: worth waiting for.
  bool Awaited() const {
    return Behind() && !lost && quietForNs < (delivered ? QuietBoundNs(longestGapNs) : kFirstAudioWithinNs);
  }
};

}  // namespace stop_catch_up
