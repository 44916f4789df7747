// The main-window bench's rows for a stop, over several recordings each
// ended by the hot key: how long the program's UI thread is away from its
// message loop around the stop, seen from outside as the time its window
// takes to paint again a patch uncovered (support/display/repaint_probe.h),
// beside the same watch over the recording just before; and how long after
// the key the recording's row is listed, beside when the last source's
// audio up to the key had come (both as the program logs them): the file
// is whole only after that, so the row cannot be listed sooner.
#pragma once

#include <vector>

struct AppSession;
struct BenchRow;

struct OneStop {
  double awayMs = -1;       // from just before the stop until its row is listed, and a little after
  double recordingMs = -1;  // the reference: the same recording, no stop
  double caughtUpMs = -1;   // key to the last live source's audio up to it come (as logged)
  double listedMs = -1;     // key to its row listed (its file whole)
};

// `stops` recordings of `recordSeconds` each, the list window closed before
// each, as a user who looked at the list closes it. A stop whose window
// could not be watched, or whose end or row never came, keeps -1 there.
std::vector<OneStop> MeasureStops(AppSession& session, int stops, double recordSeconds = 3.0);

// The stop row under load: `stops` stops, the program held to two cores
// with `loops` busy loops beside it there (the caller holds them); the
// longest and the median stall.
std::vector<BenchRow> LoadedStopRows(AppSession& session, unsigned loops, int stops);
