// Host windows on the X server: a layout shown through the host's back
// buffer, repaints of what changed only, translucent round corners over
// what lies beneath (with and without a compositor), an idle host left
// alone by the system.
#include <signal.h>
#include <sys/wait.h>

#include "support/oriel/TestHost.h"
#include "support/oriel/OrielAppTest.h"
#include "support/display/display_helper.h"
#include "support/Process.h"

namespace {

// The host's top left on the screen: a layout point is checked at its sum with these, so 30,30
// inside the red window is screen pixel 230,180.
constexpr int kX = 200, kY = 150;

// The coloured windows leave a gap from x=60 to x=100, so a dirty rectangle around one never meets
// the other.
const char* kOpaqueLayout =
    "<ORIEL width='200' height='120' title='opaque host'>"
    "<root colorBkgnd='#ffffff'>"
    "<window name='red' pos='10,10,60,60' colorBkgnd='#ff0000'/>"
    "<window name='blue' pos='100,10,150,60' colorBkgnd='#0000ff'/>"
    "</root></ORIEL>";

// A blue rounded rectangle with 24-pixel corners on a transparent root.
const char* kRoundLayout =
    "<ORIEL width='160' height='100' translucent='1'>"
    "<skin><shape name='round' shape='rectangle'><solid color='#2060c0'/><corners radius='24'/></shape></skin>"
    "<root skin='round'/></ORIEL>";

// Placed 40 pixels up and left of the round host, it spans 160,110 to 400,290 and so surrounds
// that host's 200,150 to 360,250 by 40 pixels on each side.
const char* kGreenLayout = "<ORIEL width='240' height='180'><root colorBkgnd='#00ff00'/></ORIEL>";

// Owns every host made through Show until TearDown; a test must not delete one itself.
class HostWindowTest : public OrielAppTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    OrielAppTest::SetUp();
    moveMouse(5, 5);  // away from every window of the test
  }
  void TearDown() override {
    // Each native window goes before its object, and all hosts before the base class tears down.
    for (TestHost* h : hosts_) {
      h->DestroyHostWindow();
      delete h;
    }
    hosts_.clear();
    OrielAppTest::TearDown();
  }
  TestHost* Show(const char* xml, int x, int y) {
    auto* host = new TestHost;
    // Recorded before the checks below, which do not stop the function, so TearDown frees the host
    // even when creating it fails.
    hosts_.push_back(host);
    EXPECT_TRUE(MakeHost(*host, xml, x, y));
    ShowWindow(host->GetHwnd(), SW_SHOWNA);
    // Mapping on the X server is asynchronous: without the wait a test could read pixels before
    // the window is there.
    EXPECT_TRUE(waitViewable(host->GetHwnd()));
    return host;
  }
  std::vector<TestHost*> hosts_;
};

TEST_F(HostWindowTest, LayoutReachesTheScreenAndAChangeRepaintsOnlyItsRectangle) {
  TestHost* host = Show(kOpaqueLayout, kX, kY);
  RECT rc{};
  GetWindowRect(host->GetHwnd(), &rc);
  EXPECT_EQ(rc.right - rc.left, 200);
  EXPECT_EQ(rc.bottom - rc.top, 120);
  ASSERT_TRUE(pumpUntil([&] {
    return screenPixel(kX + 30, kY + 30) == 0xFF0000 && screenPixel(kX + 120, kY + 30) == 0x0000FF &&
           screenPixel(kX + 80, kY + 100) == 0xFFFFFF;
  })) << std::hex
      << screenPixel(kX + 30, kY + 30);

  SWindow* red = host->FindDescendantByName(L"red");
  SWindow* blue = host->FindDescendantByName(L"blue");
  // Lets paints still queued from the show finish, so that they are not counted against the
  // change.
  pumpFor(50);
  const int bluePaints = blue->GetPaintCount();
  // Nothing here invalidates by hand: the attribute change itself has to bring the repaint.
  red->ApplyAttribute(SStringW(L"colorBkgnd"), SStringW(L"#00ff00"), FALSE);
  ASSERT_TRUE(pumpUntil([&] { return screenPixel(kX + 30, kY + 30) == 0x00FF00; }));
  // Gives a late, unwanted paint of the blue window time to show up in its count.
  pumpFor(50);
  // The other window lies outside the dirty region: not painted again.
  EXPECT_EQ(blue->GetPaintCount(), bluePaints);
  EXPECT_EQ(screenPixel(kX + 120, kY + 30), 0x0000FFu);
}

TEST_F(HostWindowTest, APaintedIdleHostReceivesNoMessageForASecond) {
  TestHost* host = Show(kOpaqueLayout, kX, kY);
  ASSERT_TRUE(pumpUntil([&] { return screenPixel(kX + 30, kY + 30) == 0xFF0000; }));
  // Messages that trail the show and first paint must be over before the count is taken.
  pumpFor(200);
  const size_t before = host->seen.size();
  pumpFor(1000);
  std::vector<UINT> after(host->seen.begin() + static_cast<long>(before), host->seen.end());
  EXPECT_TRUE(after.empty()) << "first message 0x" << std::hex << (after.empty() ? 0 : after[0]);
}

TEST_F(HostWindowTest, LayoutNameLoadsTheResourceAndAMissingOneLeavesAnEmptyWindow) {
  auto* log = new CapturingLog;
  app->SetLogger(log);
  TestHost missing(L"LAYOUT:no_such_layout");
  // Creation succeeds although the layout is not found; the window just has no children.
  ASSERT_TRUE(missing.Create(nullptr, WS_POPUP, 0, kX, kY, 50, 40));
  EXPECT_EQ(missing.GetChildrenCount(), 0);
  // The framework's log names the layout that did not load.
  EXPECT_NE(log->lines.find("LAYOUT:no_such_layout"), std::string::npos) << log->lines;
  // This host lives on the stack, outside the list TearDown walks, so its window is destroyed
  // here.
  missing.DestroyHostWindow();
  // The logger is detached before the test gives up its reference, which it needed until now to
  // read the lines.
  app->SetLogger(nullptr);
  log->Release();
}

// Translucent hosts: the corners outside the rounded shape show the window
// beneath, and the inside shows the shape's colour.
void ExpectRoundCorners(TestHost* round, int x, int y) {
  // A failure here returns from this helper alone; the calling test goes on.
  ASSERT_TRUE(pumpUntil([&] { return screenPixel(x + 80, y + 50) == 0x2060C0; }))
      << std::hex << screenPixel(x + 80, y + 50);
  // With radius 24 the top left arc is centred at 24,24; the point 1,1 lies about 32 pixels from
  // it, well outside the shape.
  for (POINT p : {POINT{1, 1}, POINT{158, 1}, POINT{1, 98}, POINT{158, 98}})
    EXPECT_EQ(screenPixel(x + p.x, y + p.y), 0x00FF00u) << p.x << "," << p.y;
  // Along the straight edges the shape is solid.
  EXPECT_EQ(screenPixel(x + 80, y + 1), 0x2060C0u);
  EXPECT_EQ(screenPixel(x + 1, y + 50), 0x2060C0u);
  EXPECT_EQ(round->GetPaintWindow() != nullptr, true);
}

TEST_F(HostWindowTest, TranslucentRoundCornersShowTheWindowBeneath) {
  Show(kGreenLayout, kX - 40, kY - 40);
  // The green must be on the screen first, or the corners would have nothing known to show.
  ASSERT_TRUE(pumpUntil([&] { return screenPixel(kX - 30, kY - 30) == 0x00FF00; }));
  TestHost* round = Show(kRoundLayout, kX, kY);
  ExpectRoundCorners(round, kX, kY);
}

TEST_F(HostWindowTest, TranslucentHostMakesOneHiddenPaintWindowThatNeverActivates) {
  // Read before the host exists, at a point inside the 10 by 10 paint window's place, for
  // comparison afterwards.
  const unsigned long corner = screenPixel(3, 3);
  TestHost* round = Show(kRoundLayout, kX, kY);
  HWND paint = round->GetPaintWindow();
  // At 0,0 it shows nothing and takes no click.
  pumpFor(100);
  EXPECT_EQ(screenPixel(3, 3), corner);
  EXPECT_TRUE(GetWindowLongW(paint, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
  ASSERT_NE(paint, nullptr);
  RECT rc{};
  GetWindowRect(paint, &rc);
  EXPECT_EQ(rc.right - rc.left, 10);
  EXPECT_EQ(rc.bottom - rc.top, 10);
  EXPECT_TRUE(GetWindowLongW(paint, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
  // Starts at 255 so that the 0 expected below can only come from the call.
  BYTE alpha = 255;
  DWORD flags = 0;
  EXPECT_TRUE(GetLayeredWindowAttributes(paint, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 0);
  EXPECT_NE(GetActiveWindow(), paint);
  // A run-time change reaches the screen through the paint window.
  round->ApplyAttribute(SStringW(L"alpha"), SStringW(L"255"), FALSE);
  SWindow* root = round;
  root->ApplyAttribute(SStringW(L"skin"), SStringW(L""), FALSE);
  root->ApplyAttribute(SStringW(L"colorBkgnd"), SStringW(L"#c02020"), FALSE);
  ASSERT_TRUE(pumpUntil([&] { return screenPixel(kX + 80, kY + 50) == 0xC02020; }))
      << std::hex << screenPixel(kX + 80, kY + 50);
}

// Runs the same host checks with a compositing manager on the display, present from before the
// first host until after the last is gone.
class CompositedHostTest : public HostWindowTest {
 protected:
  void SetUp() override {
    HostWindowTest::SetUp();
    compositor_ = test_support::Process(test_support::Command{{"xcompmgr"}});
    ASSERT_TRUE(compositor_.Started()) << compositor_.Error();
    Display* d = userDisplay();
    char name[32];
    // A compositing manager announces itself by owning this selection, numbered by screen:
    // _NET_WM_CM_S0 for screen 0.
    std::snprintf(name, sizeof name, "_NET_WM_CM_S%d", DefaultScreen(d));
    const Atom selection = XInternAtom(d, name, False);
    // A started process is not yet a working compositor; the selection's owner tells when it has
    // taken over the screen.
    ASSERT_TRUE(pumpUntil([&] { return XGetSelectionOwner(d, selection) != 0; }));
  }
  void TearDown() override {
    // Hosts are destroyed first, while the compositor still runs.
    HostWindowTest::TearDown();
    compositor_.Stop();
  }
  test_support::Process compositor_;
};

TEST_F(CompositedHostTest, TranslucentRoundCornersShowTheWindowBeneath) {
  Show(kGreenLayout, kX - 40, kY - 40);
  ASSERT_TRUE(pumpUntil([&] { return screenPixel(kX - 30, kY - 30) == 0x00FF00; }));
  TestHost* round = Show(kRoundLayout, kX, kY);
  ExpectRoundCorners(round, kX, kY);
}

}  // namespace
