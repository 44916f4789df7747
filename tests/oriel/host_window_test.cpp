// Host windows without a display: the root element's attributes and the
// styles computed from them, wrap-content sizing, the quit rule, the
// message map's answers (resize borders, timers, spy requests, released
// presses) and the limits a host gives the system.
#include <algorithm>
#include <cstdlib>

#include "support/oriel/TestHost.h"
#include "support/oriel/OrielAppTest.h"
#include "core/SMessageLoop.h"

namespace {

// These tests run headless, like the messaging layer's own.
const int g_headless = unsetenv("DISPLAY");

// Hosts from Make() stay alive until TearDown, so a test may keep the returned pointer and must
// not delete it.
class HostUnitTest : public OrielAppTest {
 protected:
  void TearDown() override {
    // Each window is destroyed before its host object is deleted, and all of them before the base
    // class tears down.
    for (TestHost* h : hosts_) {
      h->DestroyHostWindow();
      delete h;
    }
    hosts_.clear();
    // Quit requests the hosts left behind must not reach the next test.
    MSG msg;
    // PeekMessageW returns nonzero for WM_QUIT too, unlike GetMessageW, so the empty loop removes
    // quit requests as well. The messages are dropped, not dispatched, because the hosts are
    // already deleted.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    OrielAppTest::TearDown();
  }
  TestHost* Make(const char* xml, DWORD style = WS_POPUP) {
    auto* host = new TestHost;
    // Stored before the checks, so TearDown cleans up even when Create or Load fails. ASSERT_TRUE
    // cannot be used in a function that returns a value, so a failure is recorded and the test
    // goes on with the host.
    hosts_.push_back(host);
    EXPECT_TRUE(host->Create(nullptr, style, 0, 10, 10, 1, 1));
    EXPECT_TRUE(host->Load(xml));
    return host;
  }
  // GetWindowLongW returns a signed LONG; the cast lets the flags be masked and compared as
  // unsigned bits.
  static DWORD Style(TestHost* h) { return static_cast<DWORD>(GetWindowLongW(h->GetHwnd(), GWL_STYLE)); }
  static DWORD ExStyle(TestHost* h) { return static_cast<DWORD>(GetWindowLongW(h->GetHwnd(), GWL_EXSTYLE)); }
  std::vector<TestHost*> hosts_;
};

TEST_F(HostUnitTest, AttributesKeepTheirOldValueWhenTheyFail) {
  SHostWndAttr attr;
  EXPECT_EQ(attr.Alpha(), 255);
  EXPECT_TRUE(attr.AllowSpy());
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    HRESULT expected;
  } cases[] = {
      {L"margin", L"1,2,3,4", S_OK},      {L"margin", L"1,2,3", E_INVALIDARG}, {L"minsize", L"300,200", S_OK},
      {L"minsize", L"300", E_INVALIDARG}, {L"maxInset", L"1,2", E_INVALIDARG}, {L"wndType", L"appMain", S_OK},
      {L"wndType", L"AppMain", E_FAIL},   {L"alpha", L"0x1C8", S_OK},          {L"noSuchAttribute", L"1", E_FAIL},
  };
  // The order of the cases matters: they all go to the same object, and a rejected value comes
  // after an accepted one for margin, minsize and wndType. The wndType pair also shows that values
  // are case-sensitive.
  for (const Case& c : cases)
    EXPECT_EQ(attr.ApplyAttribute(SStringW(c.name), SStringW(c.value), TRUE), c.expected) << c.name;
  // The argument is a scale in percent, so at 100 the sizes come back as given. The four margins
  // run left, top, right, bottom, which makes the third number the right side.
  EXPECT_EQ(attr.MarginPixels(100).right, 3);
  EXPECT_EQ(attr.MinSizePixels(100).cx, 300);
  EXPECT_EQ(attr.Type(), SHostWndAttr::kAppMain);
  // 0x1C8 is 456, too large for a byte. It is accepted all the same, and 0xC8 (200) is what
  // remains.
  EXPECT_EQ(attr.Alpha(), 0xC8);  // the low byte
  attr.ResetDefaults();
  EXPECT_EQ(attr.Type(), SHostWndAttr::kUndefine);
  EXPECT_EQ(attr.MarginPixels(100).right, 3);  // sizes survive a reset
}

TEST_F(HostUnitTest, StylesAreComputedFromTheFlags) {
  TestHost* plain = Make("<ORIEL width='100' height='80'><root/></ORIEL>");
  // Comparing the masked bits for equality also proves that the thick frame and the maximize box
  // are absent.
  EXPECT_EQ(Style(plain) & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX), static_cast<DWORD>(WS_MINIMIZEBOX));
  EXPECT_FALSE(ExStyle(plain) & WS_EX_LAYERED);

  // Asks for an app window and a tool window at once, to show which of the two wins.
  TestHost* main = Make("<ORIEL width='100' height='80' resizable='1' appWnd='1' toolWindow='1'><root/></ORIEL>");
  EXPECT_EQ(Style(main) & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_SYSMENU),
            static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_SYSMENU));
  EXPECT_TRUE(ExStyle(main) & WS_EX_APPWINDOW);
  EXPECT_FALSE(ExStyle(main) & WS_EX_TOOLWINDOW);  // an app window is never a tool window

  TestHost* tool = Make("<ORIEL width='100' height='80' toolWindow='1' translucent='1'><root/></ORIEL>");
  EXPECT_TRUE(ExStyle(tool) & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(ExStyle(tool) & WS_EX_LAYERED);

  // 0x10C00000 is WS_VISIBLE (0x10000000) plus WS_CAPTION (0x00C00000); the first is dropped and
  // the second kept.
  TestHost* given = Make("<ORIEL width='100' height='80' wndStyle='0x10C00000'><root/></ORIEL>");
  EXPECT_TRUE(Style(given) & WS_CAPTION);
  EXPECT_FALSE(Style(given) & WS_VISIBLE);  // a given style never shows the window by itself

  // A constant alpha on an opaque host makes the whole window that opaque.
  TestHost* faded = Make("<ORIEL width='100' height='80' alpha='200'><root/></ORIEL>");
  EXPECT_TRUE(ExStyle(faded) & WS_EX_LAYERED);
  BYTE alpha = 0;
  EXPECT_TRUE(GetLayeredWindowAttributes(faded->GetHwnd(), nullptr, &alpha, nullptr));
  EXPECT_EQ(alpha, 200);
  wchar_t title[32] = {0};
  TestHost* titled = Make("<ORIEL width='10' height='10' title='录音设置'><root/></ORIEL>");
  GetWindowTextW(titled->GetHwnd(), title, 32);
  EXPECT_STREQ(title, L"录音设置");
}

// What the desktop reads as the window's name: the layout's title, else
// the first text its caption shows (an icon before it has none), else
// nothing.
TEST_F(HostUnitTest, AWindowWithoutATitleIsNamedByItsCaption) {
  // The second case has both names, and the title wins. The third puts body text ahead of the
  // caption and nests the caption's text in a window, so the search must skip the body yet go
  // deeper than the caption's direct children.
  const struct {
    const char* xml;
    const wchar_t* title;
  } cases[] = {
      {"<ORIEL width='10' height='10'><root><caption><icon/><text>退出提醒</text><button>确定</button></caption>"
       "<text>正文</text></root></ORIEL>",
       L"退出提醒"},
      {"<ORIEL width='10' height='10' title='文件列表'><root><caption><text>录音列表</text></caption></root></ORIEL>",
       L"文件列表"},
      {"<ORIEL width='10' height='10'><root><text>正文</text><caption><window><text>删除提醒</text></window>"
       "</caption></root></ORIEL>",
       L"删除提醒"},
      {"<ORIEL width='10' height='10'><root><text>正文</text></root></ORIEL>", L""},
  };
  for (const auto& c : cases) {
    // Starts as "?" so that the case expecting an empty name passes only if the call really writes
    // an empty string.
    wchar_t title[32] = {L'?'};
    TestHost* host = Make(c.xml);
    GetWindowTextW(host->GetHwnd(), title, 32);
    EXPECT_STREQ(title, c.title) << c.xml;
  }
}

TEST_F(HostUnitTest, WrapContentSizesTheWindowAndFollowsLaterContent) {
  TestHost* host = Make(
      "<ORIEL width='-1' height='-1' margin='5,5,5,5'>"
      "<root layout='vbox'><window name='w' width='120' height='40'/><window width='60' height='30'/></root></ORIEL>");
  RECT rc{};
  GetWindowRect(host->GetHwnd(), &rc);
  // The vbox is as wide as its widest child, max(120, 60) = 120, and as high as the sum, 40 + 30 =
  // 70. The margin of 5 adds nothing to either.
  EXPECT_EQ(rc.right - rc.left, 120);
  EXPECT_EQ(rc.bottom - rc.top, 70);
  // Wrap-content sides have no resize border.
  EXPECT_EQ(host->GetHostAttr().MarginPixels(100).left, 0);
  // Widening the child past the old width of 120 makes it decide the window's width again at the
  // next layout.
  host->FindDescendantByName(L"w")->ApplyAttribute(SStringW(L"width"), SStringW(L"200"), FALSE);
  host->ApplyLayout();
  GetWindowRect(host->GetHwnd(), &rc);
  EXPECT_EQ(rc.right - rc.left, 200);
  EXPECT_EQ(host->GetWindowRect().right, 200);
}

// An appMain host quits even as a popup, and a normal one does not quit even when overlapped. For
// undefine the window styles decide: overlapped quits, while a popup or a tool window does not.
TEST_F(HostUnitTest, ClosingFollowsTheQuitRuleOfTheWindowType) {
  struct Case {
    const char* type;
    DWORD style;
    DWORD exStyle;
    bool quits;
  } cases[] = {
      {"appMain", WS_POPUP, 0, true},      {"undefine", WS_OVERLAPPED, 0, true},
      {"undefine", WS_POPUP, 0, false},    {"undefine", WS_OVERLAPPED, WS_EX_TOOLWINDOW, false},
      {"normal", WS_OVERLAPPED, 0, false},
  };
  for (const Case& c : cases) {
    // A host of the case's own, not one from Make(), because destroying it is the step under test.
    TestHost host;
    ASSERT_TRUE(host.Create(nullptr, c.style, c.exStyle, 0, 0, 1, 1));
    const std::string xml = std::string("<ORIEL width='10' height='10' wndType='") + c.type + "'><root/></ORIEL>";
    ASSERT_TRUE(host.Load(xml.c_str()));
    host.DestroyHostWindow();
    MSG msg{};
    // The filter picks out WM_QUIT alone, and removing it keeps one case's quit from answering for
    // the next.
    const bool quit = PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
    EXPECT_EQ(quit, c.quits) << c.type << " " << std::hex << c.style;
    if (quit) {
      EXPECT_EQ(msg.wParam, 1u);
    }
  }
}

TEST_F(HostUnitTest, MarginsBecomeResizeBordersScaledWithTheHost) {
  TestHost* host = Make("<ORIEL width='200' height='100' resizable='1' margin='10dp,10,10dp,10'><root/></ORIEL>");
  RECT rc{};
  GetWindowRect(host->GetHwnd(), &rc);
  // Takes a point relative to the window's corner; WM_NCHITTEST carries screen coordinates, so the
  // corner is added.
  auto hit = [&](int x, int y) {
    return SendMessageW(host->GetHwnd(), WM_NCHITTEST, 0, MAKELPARAM(rc.left + x, rc.top + y));
  };
  // On a 200 by 100 window with borders of 10, a point inside two borders at once, such as 195,95,
  // gives the corner code and not either edge.
  struct Case {
    int x, y;
    LRESULT code;
  } cases[] = {{195, 95, HTBOTTOMRIGHT}, {195, 5, HTTOPRIGHT}, {195, 50, HTRIGHT},
               {5, 95, HTBOTTOMLEFT},    {5, 5, HTTOPLEFT},    {5, 50, HTLEFT},
               {100, 95, HTBOTTOM},      {100, 5, HTTOP},      {100, 50, HTCLIENT}};
  for (const Case& c : cases) EXPECT_EQ(hit(c.x, c.y), c.code) << c.x << "," << c.y;
  // At 150 the dp margins are 15 pixels wide, the px ones stay 10.
  host->UpdateScale(150);
  // The right border now starts at 200 - 15 = 185 instead of 190, so 187 is newly inside it, as 13
  // is on the left. The top margin has no dp: 12 lies below its 10 pixels and stays client area.
  EXPECT_EQ(hit(187, 50), HTRIGHT);
  EXPECT_EQ(hit(13, 50), HTLEFT);
  EXPECT_EQ(hit(100, 12), HTCLIENT);
  // Minimum size goes to the system as the minimum tracking size.
  host->GetHostAttr().ApplyAttribute(SStringW(L"minsize"), SStringW(L"150,80"), FALSE);
  MINMAXINFO info{};
  // The host is still at scale 150 here, but minsize was given without dp, so it comes back
  // unscaled.
  SendMessageW(host->GetHwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 150);
  EXPECT_EQ(info.ptMinTrackSize.y, 80);
}

TEST_F(HostUnitTest, APressCutOffBeforeTheMouseMovedIsReleased) {
  TestHost* host = Make("<ORIEL width='100' height='80'><root><window name='b' pos='0,0,-0,-0'/></root></ORIEL>");
  SWindow* b = host->FindDescendantByName(L"b");
  int commands = 0;
  b->SubscribeEvent(EventCmd::EventID, [&](EventArgs*) { return ++commands, true; });
  HWND hwnd = host->GetHwnd();
  // The move and the press share one point, so the mouse has not moved since the press when the
  // window is deactivated.
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  EXPECT_TRUE(b->GetState() & WndState_PushDown);
  SendMessageW(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(b->GetState() & WndState_PushDown);
  // The synthesized release counts as a click, so the command fires once.
  EXPECT_EQ(commands, 1);

  // Moved since the press: nothing is synthesized.
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(22, 20));
  SendMessageW(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_TRUE(b->GetState() & WndState_PushDown);
  // The press is still held at this point; a real button-up ends it before the next part presses
  // again.
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(22, 20));

  // A clipboard viewer taking the capture does not release the press.
  WNDCLASSW wc{};
  // The host can tell this window from others by its class name; the window itself only does the
  // default handling.
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"CLIPBRDWNDCLASS";
  RegisterClassW(&wc);
  HWND clip = CreateWindowExW(0, L"CLIPBRDWNDCLASS", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  // The lParam of WM_CAPTURECHANGED is the window gaining the capture. With the viewer there the
  // press survives; with null, below, it is released.
  SendMessageW(hwnd, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(clip));
  EXPECT_TRUE(b->GetState() & WndState_PushDown);
  SendMessageW(hwnd, WM_CAPTURECHANGED, 0, 0);
  EXPECT_FALSE(b->GetState() & WndState_PushDown);
  DestroyWindow(clip);
}

// Records its ticks; the frame counter counts animation frames.
class Ticks : public SWindow {
 public:
  BOOL HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    // Only notes the id and still passes the message on, so the base class handles the timer as
    // usual.
    if (msg == WM_TIMER) ids.push_back(static_cast<UINT>(wParam));
    return SWindow::HandleSwndMessage(msg, wParam, lParam, result);
  }
  std::vector<UINT> ids;
};
struct Frames : ITimelineHandler {
  void AdvanceFrame() override { ++count; }
  int count = 0;
};

TEST_F(HostUnitTest, FrameworkTimersReachTheirWindowAndFramesRunOnlyWhileWanted) {
  TestHost* host = Make("<ORIEL width='100' height='80'><root/></ORIEL>");
  auto* t = new Ticks;
  host->AttachChild(t);
  // SwndTimerId packs the timer's id and the window's handle into one wParam. The host finds the
  // window by the handle and hands it the plain id, 9.
  SendMessageW(host->GetHwnd(), WM_TIMER, SwndTimerId(9, t->GetHandle()), 0);
  ASSERT_EQ(t->ids.size(), 1u);
  EXPECT_EQ(t->ids[0], 9u);
  // A timer of a window that no longer exists is answered (and killed).
  LRESULT r = SendMessageW(host->GetHwnd(), WM_TIMER, SwndTimerId(3, 0xFFFFF0), 0);
  EXPECT_EQ(r, 0);

  Frames frames;
  host->SetVisible(TRUE);
  ShowWindow(host->GetHwnd(), SW_SHOWNA);
  EXPECT_TRUE(host->AddTimelineHandler(&frames));
  MSG msg;
  // The deadline only bounds a failing run; normally the loop ends at the third frame.
  const DWORD until = GetTickCount() + 3000;
  while (frames.count < 3 && GetTickCount() < until) {
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    else Sleep(2);
  }
  EXPECT_GE(frames.count, 3);
  // The handler is a local, while the host lives on until TearDown, so it must be removed before
  // the test returns.
  EXPECT_TRUE(host->RemoveTimelineHandler(&frames));
  // Lets frames already under way arrive before the count is taken, so that they are not mistaken
  // for new ones afterwards.
  Sleep(50);
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  const int stopped = frames.count;
  Sleep(60);
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_EQ(frames.count, stopped);
}

// Reports where its wheels arrive.
class WheelSink : public SWindow {
 public:
  BOOL HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    if (msg == WM_MOUSEWHEEL || msg == WM_MOUSEHWHEEL) {
      // The cast to SHORT keeps the sign: a coordinate of -5 travels as 0xFFFB and would otherwise
      // read as 65531.
      points.push_back(POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))});
      result = 0;
      return TRUE;
    }
    return SWindow::HandleSwndMessage(msg, wParam, lParam, result);
  }
  std::vector<POINT> points;
};

TEST_F(HostUnitTest, BothWheelsReachTheTreeInClientCoordinates) {
  TestHost* host = Make("<ORIEL width='100' height='80' sendWheel2Hover='1'><root/></ORIEL>");
  auto* sink = new WheelSink;
  host->AttachChild(sink);
  sink->Move(new RECT{0, 0, 100, 80});
  RECT rc{};
  GetWindowRect(host->GetHwnd(), &rc);
  // Wheel messages carry screen coordinates, unlike most mouse messages. With the window's corner
  // at 10,10 this point is 40,30, and the sink must still see 30,20.
  const LPARAM screen = MAKELPARAM(rc.left + 30, rc.top + 20);
  // The sink sets its result to 0, yet the host answers 1, so the answer is not simply the sink's
  // result.
  EXPECT_EQ(SendMessageW(host->GetHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), screen), 1);
  SendMessageW(host->GetHwnd(), WM_MOUSEHWHEEL, MAKEWPARAM(0, 120), screen);
  ASSERT_EQ(sink->points.size(), 2u);
  for (const POINT& p : sink->points) {
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 20);
  }
}

TEST_F(HostUnitTest, ScriptTimersTickThroughTheHostOnceOrRepeatedly) {
  TestHost* host = Make("<ORIEL width='100' height='80'><root/></ORIEL>");
  const UINT_PTR once = host->StartScriptTimeout(SStringW(L"onOnce"), 10);
  const UINT_PTR again = host->StartScriptTimer(SStringW(L"onAgain"), 10);
  ASSERT_NE(once, 0u);
  ASSERT_NE(again, 0u);
  std::vector<WPARAM> ticks;
  // The hook only watches: it returns nullopt for every message instead of an answer of its own.
  host->before = [&](UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (msg == 0x2BD9) ticks.push_back(wParam);
    return std::nullopt;
  };
  MSG msg;
  const DWORD until = GetTickCount() + 3000;
  // A tick's wParam is the id returned when its timer was started, which lets the two timers be
  // counted apart.
  auto count = [&](WPARAM id) { return std::count(ticks.begin(), ticks.end(), id); };
  // Both timers have the same 10 ms period, so waiting for four ticks of the repeating one gives
  // the other ample time to show a wrong second tick.
  while (count(again) < 4 && GetTickCount() < until) {
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    else Sleep(2);
  }
  EXPECT_GE(count(again), 4);
  EXPECT_EQ(count(once), 1);
  // The one-shot timer has ended by itself; only the repeating one needs stopping.
  host->StopScriptTimer(again);
}

TEST_F(HostUnitTest, SpyRequestsAnswerNothing) {
  TestHost* host = Make("<ORIEL width='100' height='80'><root><window pos='0,0,-0,-0'/></root></ORIEL>");
  for (UINT msg = 0x2EF8; msg <= 0x2EFB; ++msg)
    EXPECT_EQ(SendMessageW(host->GetHwnd(), msg, 0, reinterpret_cast<LPARAM>(host->GetHwnd())), 0) << msg;
}

}  // namespace
