// Three monitors side by side on an X server of the test's own, the middle
// one primary (the one at 0,0 is not, as with a laptop that has a screen
// to its left): the main window opens centred on the primary monitor's
// work area, and the floating window starts on it too, not at the desktop's
// far right edge; a monitor that goes gives its windows back to the
// primary one.
#include <cstdlib>

#include "windows/SDlgFlow.h"
#include "app_fixture.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include <X11/extensions/Xrandr.h>

namespace {

constexpr int kMonitorWidth = 1280, kHeight = 1024;
const RECT kPrimary{kMonitorWidth, 0, 2 * kMonitorWidth, kHeight};

// A monitor of kMonitorWidth x kHeight at `x`; with `output`, that output's
// own monitor gives way to it.
void AddMonitor(Display* d, const char* name, int x, bool primary, RROutput output = 0) {
  XRRMonitorInfo* monitor = XRRAllocateMonitor(d, output ? 1 : 0);
  if (output) monitor->outputs[0] = output;
  monitor->name = XInternAtom(d, name, False);
  monitor->primary = primary ? True : False;
  monitor->automatic = False;
  monitor->x = x;
  monitor->y = 0;
  monitor->width = kMonitorWidth;
  monitor->height = kHeight;
  monitor->mwidth = 338;
  monitor->mheight = 270;
  XRRSetMonitor(d, DefaultRootWindow(d), monitor);
  XFree(monitor);
}

::testing::AssertionResult Within(HWND hwnd, const RECT& outer) {
  RECT r{};
  if (!GetWindowRect(hwnd, &r)) return ::testing::AssertionFailure() << "no window";
  if (r.left >= outer.left && r.top >= outer.top && r.right <= outer.right && r.bottom <= outer.bottom)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom
                                       << ") is not within (" << outer.left << "," << outer.top << ")-(" << outer.right
                                       << "," << outer.bottom << ")";
}

class PrimaryMonitor : public AppTest {
 protected:
  void SetUp() override {
    // Kept to the process's end (it ends with it): the program's
    // connection to it lives as long.
    static PrivateXServer* server = new PrivateXServer(96, 3 * kMonitorWidth, kHeight);
    ASSERT_FALSE(server->name().empty()) << "Xvfb did not start";
    // Before anything in this process opens the display.
    setenv("DISPLAY", server->name().c_str(), 1);
    Display* d = userDisplay();
    ASSERT_NE(d, nullptr);
    // The server's one output carries the left monitor.
    XRRScreenResources* resources = XRRGetScreenResources(d, DefaultRootWindow(d));
    ASSERT_TRUE(resources && resources->noutput > 0);
    const RROutput output = resources->outputs[0];
    XRRFreeScreenResources(resources);
    AddMonitor(d, "LEFT", 0, false, output);
    AddMonitor(d, "MIDDLE", kMonitorWidth, true);
    AddMonitor(d, "RIGHT", 2 * kMonitorWidth, false);
    XSync(d, False);
    AppTest::SetUp();
  }
};

TEST_F(PrimaryMonitor, TheMainWindowAndTheFloatingWindowOpenOnThePrimaryMonitor) {
  ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 3);
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  ASSERT_TRUE(EqualRect(&work, &kPrimary)) << work.left << "," << work.top << "," << work.right << "," << work.bottom;
  EXPECT_TRUE(Within(Hwnd(), kPrimary)) << "the main window";
  RECT main{};
  GetWindowRect(Hwnd(), &main);
  EXPECT_NEAR((main.left + main.right) / 2, (kPrimary.left + kPrimary.right) / 2, 2) << "centred";
  EXPECT_NEAR((main.top + main.bottom) / 2, (kPrimary.top + kPrimary.bottom) / 2, 2);
  // The main window takes a real click there: the list of recordings opens.
  Click(L"btn_filelist");
  EXPECT_TRUE(pumpUntil([&] { return IsWindowVisible(Main().GetFileListWindow()->GetHwnd()) != FALSE; }));

  SDlgFlow* flow = Main().GetFlowWindow();
  ASSERT_NE(flow, nullptr);
  ASSERT_TRUE(waitViewable(flow->GetHwnd()));
  // Flush inside the primary monitor's right edge, where a monitor lies
  // beyond and nothing docks: it stays there, whole.
  moveMouse(5, 5);
  pumpFor(300);
  EXPECT_TRUE(Within(flow->GetHwnd(), kPrimary)) << "the floating window";

  // Both moved onto the right monitor, which then goes: both come back
  // onto the primary one.
  SetWindowPos(Hwnd(), nullptr, 2 * kMonitorWidth + 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SetWindowPos(flow->GetHwnd(), nullptr, 2 * kMonitorWidth + 600, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  Display* d = userDisplay();
  XRRDeleteMonitor(d, DefaultRootWindow(d), XInternAtom(d, "RIGHT", False));
  XSync(d, False);
  ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  // A monitor unplugged changes the screen, which the display layer tells
  // every top-level window as WM_DISPLAYCHANGE; Xvfb's screen keeps its
  // size when only a RandR monitor goes, so the test tells them itself.
  for (HWND hwnd : {Hwnd(), flow->GetHwnd()})
    PostMessageW(hwnd, WM_DISPLAYCHANGE, 24, MAKELPARAM(3 * kMonitorWidth, kHeight));
  // The primary is the rightmost monitor now: the floating window starts
  // at its right edge and docks there (its left on the primary, 10 pixels
  // of it showing).
  auto flowLeft = [&] {
    RECT r{};
    GetWindowRect(flow->GetHwnd(), &r);
    return r.left;
  };
  EXPECT_TRUE(pumpUntil(
      [&] { return Within(Hwnd(), kPrimary) && flowLeft() >= kPrimary.left && flowLeft() < kPrimary.right; }, 10000))
      << "main window: " << Within(Hwnd(), kPrimary).message() << "; floating window at " << flowLeft();
}

}  // namespace
