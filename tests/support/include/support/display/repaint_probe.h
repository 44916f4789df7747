// How soon a window on the screen paints again what was covered, seen from
// outside its process: a small window of a colour of its own is put over a
// patch of it and taken away; the patch keeps that colour (its window has
// no background the server would clear it to) until the window's thread
// answers the exposure by painting it. A thread away from its message loop
// answers only once it is back, so the longest wait over a stretch of time
// is the longest the thread was away in it.
#pragma once

#include <X11/Xlib.h>

#include <atomic>

class RepaintProbe {
 public:
  // The patch of `size` pixels with its top-left at (x, y) of the screen,
  // on a connection of its own to the display of DISPLAY.
  RepaintProbe(int x, int y, int size = 6);
  ~RepaintProbe();
  RepaintProbe(const RepaintProbe&) = delete;
  RepaintProbe& operator=(const RepaintProbe&) = delete;
  bool ok() const { return display_ != nullptr && cover_ != 0; }

  // One cover and uncover: the milliseconds until the patch was painted
  // again; `limitMs` when it was not by then, -1 when the cover never
  // showed (another window over the patch).
  double Once(double limitMs = 10000);
  // Probes again and again until `stop` is set (from another thread):
  // the longest wait seen, or -1 when no probe could be made.
  double Longest(const std::atomic<bool>& stop, double limitMs = 10000);

 private:
  bool PatchShowsCover();

  Display* display_ = nullptr;
  Window cover_ = 0;
  unsigned long coverPixel_ = 0;
  int x_, y_, size_;
};
