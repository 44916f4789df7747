// The main-window bench's row for a stop: how long the program's UI thread
// is away from its message loop when a recording ends, seen from outside
// as the time its window takes to paint again a patch uncovered (see
// support/display/repaint_probe.h), beside the same watch over the
// recording just before as the reference.
#pragma once

#include <functional>
#include <string>

struct StopStallRow {
  double longestAtStopMs = -1;     // from just before the stop until its work is surely done
  double longestRecordingMs = -1;  // the reference: the same recording, no stop
};

// With the program's main window titled `title` on DISPLAY and a recording
// running: watches for `referenceSeconds`, then calls `stop` (the hot key
// that ends the recording) and watches `afterSeconds` more. Values of -1
// when the window was not found or could not be watched.
StopStallRow MeasureStopStall(const std::string& title, const std::function<void()>& stop,
                              double referenceSeconds = 2.0, double afterSeconds = 5.0);
