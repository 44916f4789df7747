// What capturing the recorder's two sources costs by itself: a bare
// PulseAudio client opens the same sources the way the recorder's capture
// does (16-bit, each at its own rate, 100 ms fragments), wakes ten times a
// second, takes every chunk the server sent and drops it. Nothing is
// converted, mixed, encoded or written, so its processor time is the floor
// under any recorder that captures these sources live from this server,
// beside lame's floor for the encoding.
#pragma once

#include <string>

struct CaptureAloneFigures {
  // Processor seconds per minute of audio after `settle` seconds, and the
  // chunks the server sent per second over the same stretch; -1 when the
  // sources could not be opened.
  double steady = -1;
  double chunksPerSecond = -1;
};

// Captures `sources` (the system sound's monitor and the microphone, by
// source name) for `seconds`, measuring after `settle`; run in a process
// of its own so its usage is its own.
CaptureAloneFigures CaptureAlone(const std::string& monitor, const std::string& microphone, double seconds,
                                 double settle);
