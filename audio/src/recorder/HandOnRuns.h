// How a source's audio is handed on to the recorder: in runs, and when
// the recorder's worker is woken for it.
#pragma once

#include <cstdint>

#include "capture-host/CaptureHost.h"

namespace hand_on_runs {

// How much audio a source hands on at a time while no waveform watches it:
// each run wakes the capture worker and the recorder's worker and costs a write to
// the file, and nobody waits for the audio in between (a stop or an end
// has it at once). What a killed process loses grows by as much: with half
// a second, an m4a file, which holds a second back in its fragment, lost
// all but a few hundredths of the second it may lose.
constexpr int kRunWithoutTapMs = 300;
// A source wakes the worker once this much of its audio has been queued
// since its last wake: each run of a source nobody watches, and every third
// fragment of one a waveform watches, which hands on a fragment at a time
// for the picture. Half a fragment short of a run, so that a run of whole
// blocks a little short of 300 ms (220 frames at 22050 Hz) still wakes it.
// Nobody waits for the audio in between: a stop, an end, a volume or a tap
// change wakes the worker itself, and the queue goes with that wake.
constexpr int64_t kWakeAfterQueuedNs = static_cast<int64_t>(kRunWithoutTapMs - capture_host::kFragmentMs / 2) * 1000000;
// While no recording has it, the kept system sound hands on its audio a
// second at a time (a wake or two a second); the server still sends it a
// fragment at a time, since a longer fragment has the sink render ahead in
// longer bursts, which a recording's audio then waits for.
constexpr int kKeptIdleRunMs = 1000;

}  // namespace hand_on_runs
