/*
 * Measures how long a patch of the screen stays unpainted after a window over it goes away. A
 * cover of one distinct colour is created once; each round maps it, waits to see it, unmaps it and
 * reads the patch's middle pixel until the colour is gone.
 */
#include "support/display/repaint_probe.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

RepaintProbe::RepaintProbe(int x, int y, int size) : x_(x), y_(y), size_(size) {
  display_ = XOpenDisplay(nullptr);
  if (!display_) return;
  // A colour no window of the program paints.
  XColor colour{};
  colour.red = 0x1300;
  colour.green = 0xF700;
  colour.blue = 0x5A00;
  colour.flags = DoRed | DoGreen | DoBlue;
  const int screen = DefaultScreen(display_);
  if (!XAllocColor(display_, DefaultColormap(display_, screen), &colour)) return;
  coverPixel_ = colour.pixel;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;  // no window manager's frame or placement
  attributes.background_pixel = coverPixel_;
  cover_ = XCreateWindow(display_, RootWindow(display_, screen), x, y, static_cast<unsigned>(size),
                         static_cast<unsigned>(size), 0, CopyFromParent, InputOutput, CopyFromParent,
                         CWOverrideRedirect | CWBackPixel, &attributes);
  XSync(display_, False);
}

RepaintProbe::~RepaintProbe() {
  if (!display_) return;
  if (cover_) XDestroyWindow(display_, cover_);
  XCloseDisplay(display_);
}

bool RepaintProbe::PatchShowsCover() {
  // The middle of the patch: its edges may meet the window's own frame.
  XImage* image =
      XGetImage(display_, DefaultRootWindow(display_), x_ + size_ / 2, y_ + size_ / 2, 1, 1, AllPlanes, ZPixmap);
  if (!image) return false;
  // Compared as the server's pixel value, since the colour allocated may be only the nearest one
  // the screen can show.
  const bool covered = XGetPixel(image, 0, 0) == coverPixel_;
  XDestroyImage(image);
  return covered;
}

double RepaintProbe::Once(double limitMs) {
  if (!ok()) return -1;
  XMapRaised(display_, cover_);
  XSync(display_, False);
  const Clock::time_point mapped = Clock::now();
  while (!PatchShowsCover()) {
    // The cover must be seen before it is taken away, or the second wait would end at once and
    // report a false, tiny time. After a second unseen, the round counts as not measured.
    if (MsSince(mapped) > 1000) {
      XUnmapWindow(display_, cover_);
      XSync(display_, False);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  XUnmapWindow(display_, cover_);
  XSync(display_, False);
  // The clock starts after the sync, when the server has handled the unmapping.
  const Clock::time_point uncovered = Clock::now();
  while (PatchShowsCover()) {
    // The result is capped: with a limit of 500, a return of 500 means at least that long.
    if (MsSince(uncovered) >= limitMs) return limitMs;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return MsSince(uncovered);
}

double RepaintProbe::Longest(const std::atomic<bool>& stop, double limitMs) {
  // Stays -1 when no round succeeds. The stop flag is read only between rounds, so a round under
  // way is finished first.
  double longest = -1;
  while (!stop.load()) {
    const double wait = Once(limitMs);
    if (wait >= 0) longest = std::max(longest, wait);
    // Another program's time too: the probe itself is no load.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return longest;
}
