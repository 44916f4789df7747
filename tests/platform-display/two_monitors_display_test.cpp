// Two monitors side by side on one screen (RandR monitors on an X server of
// the test's own), the right one primary, and a panel's strut along the
// bottom of the desktop: the work area is the primary monitor's, less the
// strut, and a message box (placed by it) opens whole on that monitor.
#include "support/display/display_helper.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/Wait.h"

namespace {

// A monitor of 1600 x 1200 at `x`; with `output`, that output's own
// monitor gives way to it.
void AddMonitor(Display* d, const char* name, int x, bool primary, RROutput output = 0) {
  XRRMonitorInfo* monitor = XRRAllocateMonitor(d, output ? 1 : 0);
  if (output) monitor->outputs[0] = output;
  monitor->name = XInternAtom(d, name, False);
  monitor->primary = primary ? True : False;
  monitor->automatic = False;
  monitor->x = x;
  monitor->y = 0;
  monitor->width = 1600;
  monitor->height = 1200;
  monitor->mwidth = 423;
  monitor->mheight = 317;
  XRRSetMonitor(d, DefaultRootWindow(d), monitor);
  XFree(monitor);
}

::testing::AssertionResult Within(const RECT& inner, const RECT& outer) {
  if (inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << inner.left << "," << inner.top << ")-(" << inner.right << ","
                                       << inner.bottom << ") is not within (" << outer.left << "," << outer.top << ")-("
                                       << outer.right << "," << outer.bottom << ")";
}

TEST(TwoMonitors, TheWorkAreaIsThePrimaryMonitorsAndAMessageBoxOpensOnIt) {
  PrivateXServer server(96, 3200, 1200);
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  // Before anything in this process opens the display.
  setenv("DISPLAY", server.name().c_str(), 1);
  Display* d = userDisplay();
  ASSERT_NE(d, nullptr);
  // The server's one output carries the left monitor.
  XRRScreenResources* resources = XRRGetScreenResources(d, DefaultRootWindow(d));
  ASSERT_TRUE(resources && resources->noutput > 0);
  const RROutput output = resources->outputs[0];
  XRRFreeScreenResources(resources);
  AddMonitor(d, "LEFT", 0, false, output);
  AddMonitor(d, "RIGHT", 1600, true);
  // A window manager's work area for a 40-pixel panel along the bottom.
  const long workArea[4] = {0, 0, 3200, 1160};
  XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(workArea), 4);
  XSync(d, False);
  ASSERT_TRUE(Win32HasDisplay());
  ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 2);

  const RECT primaryWork{1600, 0, 3200, 1160};
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_TRUE(EqualRect(&work, &primaryWork))
      << work.left << "," << work.top << "," << work.right << "," << work.bottom;
  // The other monitor keeps its own work area.
  MONITORINFO left{};
  left.cbSize = sizeof left;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL), &left));
  const RECT leftWork{0, 0, 1600, 1160};
  EXPECT_TRUE(EqualRect(&left.rcWork, &leftWork));
  EXPECT_EQ(left.dwFlags & MONITORINFOF_PRIMARY, 0u);

  int answer = 0;
  std::thread box([&answer] { answer = MessageBoxW(nullptr, L"on the primary monitor", L"two monitors", MB_OK); });
  HWND hwnd = nullptr;
  std::vector<::Window> shown;
  const bool up = test_support::WaitUntil(
      [&] {
        hwnd = FindWindowW(nullptr, L"two monitors");
        shown = viewableWindowsTitled("two monitors");
        return hwnd && !shown.empty();
      },
      std::chrono::seconds(10), std::chrono::milliseconds(20));
  if (up) {
    RECT placed{};
    GetWindowRect(hwnd, &placed);
    EXPECT_TRUE(Within(placed, primaryWork));
    // Where the server has it.
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(d, shown.front(), DefaultRootWindow(d), 0, 0, &x, &y, &child);
    const RECT onScreen{x, y, x + (placed.right - placed.left), y + (placed.bottom - placed.top)};
    EXPECT_TRUE(Within(onScreen, primaryWork));
  }
  if (hwnd) PostMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 0);
  box.join();
  ASSERT_TRUE(up) << "no message box came up";
  EXPECT_EQ(answer, IDOK);
}

}  // namespace
