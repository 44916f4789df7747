// What the layered-window tests stand their windows on: a white window
// beneath, so that a pixel that is not black shows what lies beneath, and
// plain ARGB images to feed the windows with.
#pragma once

#include <cairo.h>

#include "support/display/display_helper.h"

// A white window 20 pixels larger on every side than the square of `size`
// at (x, y), shown and painted; destroyed with the object.
class WhiteWindowBeneath {
 public:
  WhiteWindowBeneath(int x, int y, int size);
  ~WhiteWindowBeneath();
  WhiteWindowBeneath(const WhiteWindowBeneath&) = delete;
  WhiteWindowBeneath& operator=(const WhiteWindowBeneath&) = delete;
  HWND hwnd() const { return hwnd_; }
  // Whether it is on the screen, white at (x, y).
  bool shown() const { return shown_; }

 private:
  RecordingClass cls_{L"WhiteWindowBeneath"};
  HWND hwnd_ = nullptr;
  bool shown_ = false;
};

// A `width`×`height` ARGB image filled with (r, g, b, a), every pixel
// replaced (not blended), ready to be read.
cairo_surface_t* SolidImage(int width, int height, double r, double g, double b, double a = 1);
