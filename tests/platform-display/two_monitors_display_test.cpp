// Two monitors side by side on one screen (RandR monitors on an X server of
// the test's own), the right one primary, and a panel's strut along the
// bottom of the desktop: the work area is the primary monitor's, less the
// strut, and a message box (placed by it) opens whole on that monitor.
#include "support/display/display_helper.h"

#include <X11/Xatom.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/Wait.h"
#include "support/display/randr_monitors.h"

namespace {

TEST(TwoMonitors, TheWorkAreaIsThePrimaryMonitorsAndAMessageBoxOpensOnIt) {
  PrivateXServer server(96, 3200, 1200);
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
  // Before anything in this process opens the display.
  setenv("DISPLAY", server.name().c_str(), 1);
  Display* d = userDisplay();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(LayMonitorsSideBySide(d, {"LEFT", "RIGHT"}, 1, 1600, 1200));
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
    EXPECT_TRUE(RectWithin(placed, primaryWork));
    // Where the server has it.
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(d, shown.front(), DefaultRootWindow(d), 0, 0, &x, &y, &child);
    const RECT onScreen{x, y, x + (placed.right - placed.left), y + (placed.bottom - placed.top)};
    EXPECT_TRUE(RectWithin(onScreen, primaryWork));
  }
  if (hwnd) PostMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 0);
  box.join();
  ASSERT_TRUE(up) << "no message box came up";
  EXPECT_EQ(answer, IDOK);
}

}  // namespace
