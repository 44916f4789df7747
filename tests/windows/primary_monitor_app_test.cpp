// Three monitors side by side on an X server of the test's own, the middle
// one primary (the one at 0,0 is not, as with a laptop that has a screen
// to its left): the main window opens centred on the primary monitor's
// work area, and the floating window starts on it too, not at the desktop's
// far right edge; a monitor that goes gives its windows back to the
// primary one.
#include <cstdlib>

#include "windows/SDlgFlow.h"
#include "app_fixture.h"
#include "support/display/randr_monitors.h"

namespace {

constexpr int kMonitorWidth = 1280, kHeight = 1024;
const RECT kPrimary{kMonitorWidth, 0, 2 * kMonitorWidth, kHeight};

// Whether the window lies wholly within `outer`.
::testing::AssertionResult Within(HWND hwnd, const RECT& outer) {
  RECT r{};
  if (!GetWindowRect(hwnd, &r)) return ::testing::AssertionFailure() << "no window";
  return RectWithin(r, outer);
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
    ASSERT_TRUE(LayMonitorsSideBySide(d, {"LEFT", "MIDDLE", "RIGHT"}, 1, kMonitorWidth, kHeight));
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
  RemoveMonitor(d, "RIGHT");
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
