// Layered windows under a compositing manager: the window gets a 32-bit
// ARGB visual and its translucent pixels blend with what lies beneath.
#include <cairo.h>

#include "gdi/gdi.h"
#include "support/Process.h"
#include "support/display/display_helper.h"
#include "support/display/layered_windows.h"

namespace {

// Runs a compositing manager for the length of each test and checks, by reading the screen, how
// layered windows mix with a white window under them. The fixture waits until the manager has
// announced itself before a test creates its window, because an X window's depth and visual are
// fixed at creation. Each test then feeds an image to the window through a source DC, shows it and
// polls pixels until the composited result appears.
constexpr int kX = 300, kY = 250, kSize = 120;

class Compositor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    compositor_ = test_support::Process(test_support::Command{{"xcompmgr"}});
    ASSERT_TRUE(compositor_.Started()) << compositor_.Error();
    Display* d = userDisplay();
    char name[32];
    // A compositing manager announces itself by owning this per-screen selection, _NET_WM_CM_S0 on
    // screen 0. A started process alone does not yet mean that it is compositing.
    std::snprintf(name, sizeof name, "_NET_WM_CM_S%d", DefaultScreen(d));
    const Atom selection = XInternAtom(d, name, False);
    ASSERT_TRUE(pumpUntil([&] { return XGetSelectionOwner(d, selection) != 0; }));
  }
  void TearDown() override { compositor_.Stop(); }
  test_support::Process compositor_;
  RecordingClass cls_{L"CompositedLayered"};
};

TEST_F(Compositor, TranslucentPixelsBlendWithWhatIsBeneath) {
  WhiteWindowBeneath beneath(kX, kY, kSize);
  ASSERT_TRUE(beneath.shown());

  HWND hwnd = CreateWindowExW(WS_EX_LAYERED, cls_.name(), L"glass", WS_POPUP, kX, kY, kSize, kSize, nullptr, nullptr,
                              nullptr, nullptr);
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(userDisplay(), Win32XWindowOf(hwnd), &attributes));
  EXPECT_EQ(attributes.depth, 32);
  cairo_surface_t* image = SolidImage(kSize, kSize, 0, 0, 1, 0.5);
  HDC source = Win32CreateSurfaceDC(image);
  POINT origin{0, 0};
  SIZE size{kSize, kSize};
  ASSERT_TRUE(UpdateLayeredWindow(hwnd, nullptr, nullptr, &size, source, &origin, 0, nullptr, ULW_ALPHA));
  ShowWindow(hwnd, SW_SHOWNA);
  ASSERT_TRUE(waitViewable(hwnd));
  // Half blue over white: about (127, 127, 255).
  unsigned long pixel = 0;
  const bool blended = pumpUntil([&] {
    pixel = screenPixel(kX + kSize / 2, kY + kSize / 2);
    const int r = static_cast<int>((pixel >> 16) & 0xFF), b = static_cast<int>(pixel & 0xFF);
    // Red decides here, since blue is 255 in any case: bare white would give red 255 and opaque
    // blue 0, while the blend gives 0.5 * 0 + 0.5 * 255, about 127. The range leaves room for
    // rounding.
    return r > 100 && r < 160 && b == 255;
  });
  EXPECT_TRUE(blended) << std::hex << pixel;
  Win32DeleteSurfaceDC(source);
  cairo_surface_destroy(image);
  DestroyWindow(hwnd);
}

// The constant alpha of an update fades the whole window, and an update
// limited to a dirty rectangle changes only that part.
TEST_F(Compositor, ConstantAlphaFadesAndDirtyUpdatesStayInTheirRectangle) {
  WhiteWindowBeneath beneath(kX, kY, kSize);
  ASSERT_TRUE(beneath.shown());
  HWND hwnd = CreateWindowExW(WS_EX_LAYERED, cls_.name(), L"fading", WS_POPUP, kX, kY, kSize, kSize, nullptr, nullptr,
                              nullptr, nullptr);
  cairo_surface_t* image = SolidImage(kSize, kSize, 0, 0, 1);
  HDC source = Win32CreateSurfaceDC(image);
  UPDATELAYEREDWINDOWINFO info{};
  info.cbSize = sizeof info;
  info.hdcSrc = source;
  // The image is opaque, so the fading comes from the constant alpha alone: 128 / 255 is about
  // 0.5, which leaves red near 127 over white.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 128, AC_SRC_ALPHA};
  info.pblend = &blend;
  info.dwFlags = ULW_ALPHA;
  ASSERT_TRUE(UpdateLayeredWindowIndirect(hwnd, &info));
  ShowWindow(hwnd, SW_SHOWNA);
  ASSERT_TRUE(waitViewable(hwnd));
  auto halfBlue = [](unsigned long pixel) {
    const int r = static_cast<int>((pixel >> 16) & 0xFF), b = static_cast<int>(pixel & 0xFF);
    return r > 100 && r < 160 && b == 255;
  };
  unsigned long pixel = 0;
  EXPECT_TRUE(pumpUntil([&] { return halfBlue(pixel = screenPixel(kX + 10, kY + 10)); })) << std::hex << pixel;
  // Opaque again, red in the source, but only the left half is dirty.
  blend.SourceConstantAlpha = 255;
  // The whole image turns red, including the half that is not dirty, so an update that ignored the
  // rectangle would show red on the right as well.
  cairo_t* cr = cairo_create(image);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  const RECT dirty{0, 0, kSize / 2, kSize};
  // info still points at blend, so this update carries the new constant alpha of 255 along with
  // the rectangle, x 0 to 60 of 120.
  info.prcDirty = &dirty;
  ASSERT_TRUE(UpdateLayeredWindowIndirect(hwnd, &info));
  EXPECT_TRUE(pumpUntil([&] { return screenPixel(kX + 10, kY + 10) == 0xFF0000; }));
  // x = 110 lies outside the dirty half. It has to keep the old blue yet lose the fading, as the
  // constant alpha applies to the whole window.
  EXPECT_EQ(screenPixel(kX + kSize - 10, kY + 10), 0x0000FFUL)
      << "outside the dirty rectangle: the blue image, now opaque";
  Win32DeleteSurfaceDC(source);
  cairo_surface_destroy(image);
  DestroyWindow(hwnd);
}

}  // namespace
