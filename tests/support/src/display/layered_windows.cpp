/*
 * Shows a plain white window behind a square of the screen, waiting until white is really seen
 * there, and makes cairo images filled with one colour.
 */
#include "support/display/layered_windows.h"

WhiteWindowBeneath::WhiteWindowBeneath(int x, int y, int size) {
  // With x = 100 and size = 50 the window spans 80 to 170, 20 pixels past the square on each side.
  hwnd_ = CreateWindowExW(0, cls_.name(), L"beneath", WS_POPUP, x - 20, y - 20, size + 40, size + 40, nullptr, nullptr,
                          nullptr, nullptr);
  if (!hwnd_) return;
  cls_.handler = SolidPaint(1, 1, 1);
  ShowWindow(hwnd_, SW_SHOWNA);
  shown_ = waitViewable(hwnd_) && pumpUntil([&] { return screenPixel(x, y) == 0xFFFFFF; });
}

WhiteWindowBeneath::~WhiteWindowBeneath() {
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

cairo_surface_t* SolidImage(int width, int height, double r, double g, double b, double a) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(image);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, r, g, b, a);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  return image;
}
