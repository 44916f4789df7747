// A repaint of a small part of a window reaches the screen as plain image
// requests, a whole window's through shared memory: either way the screen
// shows exactly the painted pixels, every channel in its place, in the
// repainted part only, also where the part runs past the window's edge.
#include "support/display/display_helper.h"

#include <cairo.h>

#include "gdi/gdi.h"

namespace {

constexpr int kX = 140, kY = 120, kW = 240, kH = 120;

// Each channel from something else, so a swapped or shifted channel shows.
unsigned long Colour(int x, int y, int phase) {
  return (static_cast<unsigned long>((x * 5) & 0xFF) << 16) | (static_cast<unsigned long>((y * 7 + 3) & 0xFF) << 8) |
         static_cast<unsigned long>((x + y + phase * 90) & 0xFF);
}

class PartialPresent : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    cls_.handler = [this](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (message != WM_PAINT) return std::nullopt;
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      cairo_surface_t* surface = static_cast<cairo_surface_t*>(Win32SurfaceOfDC(hdc));
      cairo_surface_flush(surface);
      unsigned char* data = cairo_image_surface_get_data(surface);
      const int stride = cairo_image_surface_get_stride(surface);
      for (int y = 0; y < std::min(kH, cairo_image_surface_get_height(surface)); ++y)
        for (int x = 0; x < std::min(kW, cairo_image_surface_get_width(surface)); ++x)
          reinterpret_cast<uint32_t*>(data + y * stride)[x] = 0xFF000000u | Colour(x, y, phase_);
      cairo_surface_mark_dirty(surface);
      EndPaint(hwnd, &ps);
      return 0;
    };
    hwnd_ =
        CreateWindowExW(0, cls_.name(), L"present probe", WS_POPUP, kX, kY, kW, kH, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
    ASSERT_TRUE(waitViewable(hwnd_));
    ASSERT_EQ(Differences(RECT{0, 0, kW, kH}, 0, 4), "") << "the whole window's first paint";
  }
  void TearDown() override {
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }
  // Pixels of `area` (every `step`-th row and column, and its last ones)
  // whose screen colour is not the phase's, as text; empty once the screen
  // shows it.
  std::string Differences(const RECT& area, int phase, int step) {
    std::string wrong;
    pumpUntil(
        [&] {
          XSync(userDisplay(), False);
          wrong.clear();
          for (int y = area.top; y < area.bottom;
               y = y + step < area.bottom || y == area.bottom - 1 ? y + step : area.bottom - 1)
            for (int x = area.left; x < area.right;
                 x = x + step < area.right || x == area.right - 1 ? x + step : area.right - 1) {
              const unsigned long seen = screenPixel(kX + x, kY + y);
              if (seen != Colour(x, y, phase) && wrong.size() < 200) {
                char text[48];
                std::snprintf(text, sizeof text, " (%d,%d) %06lx", x, y, seen);
                wrong += text;
              }
            }
          return wrong.empty();
        },
        2000);
    return wrong;
  }

  RecordingClass cls_{L"PartialPresentProbe"};
  HWND hwnd_ = nullptr;
  int phase_ = 0;
};

TEST_F(PartialPresent, ASmallRepaintShowsItsPixelsExactlyAndNothingAround) {
  phase_ = 1;
  const RECT part{30, 20, 70, 50};
  InvalidateRect(hwnd_, &part, FALSE);
  UpdateWindow(hwnd_);
  EXPECT_EQ(Differences(part, 1, 1), "") << "inside the repainted part";
  // A ring around it still shows the first paint.
  EXPECT_EQ(Differences(RECT{26, 16, 74, 20}, 0, 1), "") << "above";
  EXPECT_EQ(Differences(RECT{26, 50, 74, 54}, 0, 1), "") << "below";
  EXPECT_EQ(Differences(RECT{26, 20, 30, 50}, 0, 1), "") << "left";
  EXPECT_EQ(Differences(RECT{70, 20, 74, 50}, 0, 1), "") << "right";
}

TEST_F(PartialPresent, APartRunningPastTheWindowsEdgeShowsWhatLiesInside) {
  phase_ = 2;
  const RECT part{kW - 12, kH - 9, kW + 30, kH + 30};
  InvalidateRect(hwnd_, &part, FALSE);
  UpdateWindow(hwnd_);
  EXPECT_EQ(Differences(RECT{kW - 12, kH - 9, kW, kH}, 2, 1), "") << "the corner inside the window";
  EXPECT_EQ(Differences(RECT{kW - 16, kH - 13, kW, kH - 9}, 0, 1), "") << "above the part";
}

TEST_F(PartialPresent, AWholeRepaintAfterSmallOnesShowsThePictureEverywhere) {
  phase_ = 3;
  const RECT part{100, 60, 110, 70};
  InvalidateRect(hwnd_, &part, FALSE);
  UpdateWindow(hwnd_);
  ASSERT_EQ(Differences(part, 3, 1), "");
  phase_ = 4;
  InvalidateRect(hwnd_, nullptr, FALSE);
  UpdateWindow(hwnd_);
  EXPECT_EQ(Differences(RECT{0, 0, kW, kH}, 4, 3), "");
}

}  // namespace
