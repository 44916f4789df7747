// A window made with CreateWindowExW on the X server: the messages of a
// scripted session arrive in Windows order with Windows parameters, and
// what WM_PAINT draws shows on screen where it should.
#include "support/display/display_helper.h"
#include "support/XClient.h"

#include <X11/keysym.h>

#include <algorithm>

#include "gdi/GdiCairo.h"

namespace {

constexpr int kX = 200, kY = 150, kWidth = 300, kHeight = 200;
// Client coordinates, with right and bottom exclusive: the red pixels run from (20, 30) to (119,
// 79). With the window at (200, 150) that is (220, 180) to (319, 229) on screen.
const RECT kRed{20, 30, 120, 80};

// The factory is static so that the address handed over stays valid after this function returns.
void installGdi() {
  static const Win32SurfaceDCFactory factory{
      [](void* surface) { return GdiCreateSurfaceDC(static_cast<cairo_surface_t*>(surface)); },
      [](HDC hdc) { return DeleteDC(hdc); }, [](HDC hdc) -> void* { return GdiSurfaceOfDC(hdc); }};
  Win32SetSurfaceDCFactory(&factory);
}

// True when `expected` appears in `seen` in this order (other messages may
// come in between).
bool inOrder(const std::vector<UINT>& seen, const std::vector<UINT>& expected) {
  size_t next = 0;
  for (UINT m : seen) {
    // One seen message satisfies at most one expected entry, so an entry listed twice must arrive
    // twice. The size check comes first because next equals the size once the whole list is
    // matched.
    if (next < expected.size() && m == expected[next]) ++next;
  }
  return next == expected.size();
}

std::vector<UINT> messages(const std::vector<Seen>& seen) {
  std::vector<UINT> out;
  for (const Seen& s : seen) out.push_back(s.message);
  return out;
}

// nth counts from zero, and only matching messages use it up, since the decrement sits behind the
// comparison. The result points into `seen`, so it holds only until that vector is cleared or
// grows.
const Seen* find(const std::vector<Seen>& seen, UINT message, size_t nth = 0) {
  for (const Seen& s : seen) {
    if (s.message == message && nth-- == 0) return &s;
  }
  return nullptr;
}

// Moves the newly recorded messages into log, then searches the whole log, so a message from an
// earlier call still counts. That makes it fit as a pumpUntil condition. Calls with WM_NULL ignore
// the result and just bring log up to date.
bool has(RecordingClass& cls, std::vector<Seen>& log, UINT message) {
  for (const Seen& s : cls.take()) log.push_back(s);
  return find(log, message) != nullptr;
}

// Gives each test a recording window class whose windows paint a white client area with the red
// rectangle kRed on it, so that screen pixels can be checked against known places.
class WindowSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    installGdi();
    cls_.handler = [this](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
      // Only WM_PAINT is answered here; for the rest the handler gives no result of its own.
      if (message != WM_PAINT) return std::nullopt;
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      RECT client{};
      GetClientRect(hwnd, &client);
      HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      // White covers the whole client area first, so the pixels just outside kRed have a known
      // colour as well.
      FillRect(hdc, &client, white);
      FillRect(hdc, &kRed, red);
      DeleteObject(white);
      DeleteObject(red);
      EndPaint(hwnd, &ps);
      ++paints_;
      return 0;
    };
  }
  // Without CS_DBLCLKS the second press of a double click would come as another WM_LBUTTONDOWN.
  RecordingClass cls_{L"SessionWindow", CS_DBLCLKS};
  int paints_ = 0;
};

// The steps build on each other: the window made here is moved, clicked, typed into and closed,
// and the pointer stays where the click step put it. Changing one step's position changes the
// numbers expected later.
TEST_F(WindowSession, ScriptedSessionArrivesInWindowsOrder) {
  HWND hwnd =
      CreateWindowExW(0, cls_.name(), L"会话", WS_POPUP, kX, kY, kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_TRUE(inOrder(messages(cls_.take()), {WM_NCCREATE, WM_CREATE}));

  // Show: the show notice, activation (with the focus from WM_ACTIVATE),
  // then the first size and position.
  ShowWindow(hwnd, SW_SHOW);
  auto shown = cls_.take();
  EXPECT_TRUE(inOrder(messages(shown), {WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS,
                                        WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}));
  // Stops the test here if the message is absent, since the next line dereferences the result.
  ASSERT_NE(find(shown, WM_SIZE), nullptr);
  EXPECT_EQ(find(shown, WM_SIZE)->lParam, MAKELPARAM(kWidth, kHeight));
  EXPECT_EQ(find(shown, WM_MOVE)->lParam, MAKELPARAM(kX, kY));
  EXPECT_EQ(GetActiveWindow(), hwnd);
  EXPECT_EQ(GetFocus(), hwnd);
  ASSERT_TRUE(waitViewable(hwnd));
  // Waits for the pixel as well as the paint count, because drawing reaches the screen some time
  // after the handler has run. Client point (50, 50) lies inside kRed.
  ASSERT_TRUE(pumpUntil([&] { return paints_ > 0 && screenPixel(kX + 50, kY + 50) == 0xFF0000; }));
  // The first and last red pixels, then the first ones past the right and bottom edges, which must
  // be white: an error of one pixel in place or size shows up here.
  EXPECT_EQ(screenPixel(kX + kRed.left, kY + kRed.top), 0xFF0000UL);
  EXPECT_EQ(screenPixel(kX + kRed.right - 1, kY + kRed.bottom - 1), 0xFF0000UL);
  EXPECT_EQ(screenPixel(kX + kRed.right, kY + kRed.top), 0xFFFFFFUL);
  EXPECT_EQ(screenPixel(kX + kRed.left, kY + kRed.bottom), 0xFFFFFFUL);

  // Move: changing and changed, then WM_MOVE; no WM_SIZE for a pure move.
  const int nx = kX + 40, ny = kY + 30;
  MoveWindow(hwnd, nx, ny, kWidth, kHeight, TRUE);
  auto moved = cls_.take();
  EXPECT_TRUE(inOrder(messages(moved), {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}));
  EXPECT_EQ(find(moved, WM_SIZE), nullptr);
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.left, nx);
  EXPECT_EQ(rect.top, ny);
  EXPECT_TRUE(pumpUntil([&] { return screenPixel(nx + 50, ny + 50) == 0xFF0000; }));

  // Click: hit test and cursor first, then down and up in client coordinates.
  std::vector<Seen> log;
  // The window is now at (240, 180), so the pointer goes to (300, 250) on screen, which is client
  // point (60, 70).
  moveMouse(nx + 60, ny + 70);
  clickButton(Button1);
  ASSERT_TRUE(pumpUntil([&] { return has(cls_, log, WM_LBUTTONUP); }));
  EXPECT_TRUE(inOrder(messages(log), {WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONDOWN, WM_LBUTTONUP}));
  const Seen* down = find(log, WM_LBUTTONDOWN);
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(GET_X_LPARAM(down->lParam), 60);
  EXPECT_EQ(GET_Y_LPARAM(down->lParam), 70);
  // wParam holds the buttons as they are after the event: the left one is set on the press and
  // cleared on the release.
  EXPECT_EQ(down->wParam & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));
  EXPECT_EQ(find(log, WM_LBUTTONUP)->wParam & MK_LBUTTON, 0u);

  // Double click, after the double-click time has passed since that click.
  pumpFor(600);
  cls_.clear();
  log.clear();
  clickButton(Button1);
  clickButton(Button1);
  // has() must run first, as it refills log; find() then looks for the second release, index 1.
  ASSERT_TRUE(pumpUntil([&] { return has(cls_, log, WM_LBUTTONDBLCLK) && find(log, WM_LBUTTONUP, 1); }));
  auto clicks = messages(log);
  // Leaves button and wheel messages but no moves. The list is compared whole, so an extra or
  // missing click fails, which inOrder would let pass in the first case.
  std::erase_if(clicks, [](UINT m) { return m < WM_MOUSEFIRST || m > WM_MOUSELAST || m == WM_MOUSEMOVE; });
  EXPECT_EQ(clicks, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));

  // Ctrl+A: key-downs as virtual keys, the control character from
  // TranslateMessage, key-ups with the transition bits.
  log.clear();
  pressKey(XK_Control_L);
  tapKey(XK_a);
  releaseKey(XK_Control_L);
  // The result of has() is ignored: the first WM_KEYUP belongs to A, and the wait is for the
  // second, that of Ctrl.
  ASSERT_TRUE(pumpUntil([&] {
    has(cls_, log, WM_KEYUP);
    return find(log, WM_KEYUP, 1) != nullptr;
  }));
  std::vector<std::pair<UINT, WPARAM>> keys;
  for (const Seen& s : log) {
    if (s.message >= WM_KEYFIRST && s.message <= WM_KEYLAST) keys.emplace_back(s.message, s.wParam);
  }
  // The key messages carry the virtual key 'A' (0x41) though the key was tapped without Shift;
  // WM_CHAR carries Ctrl+A, 0x41 - 0x40 = 0x01.
  EXPECT_EQ(
      keys,
      (std::vector<std::pair<UINT, WPARAM>>{
          {WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'A'}, {WM_CHAR, 0x01}, {WM_KEYUP, 'A'}, {WM_KEYUP, VK_CONTROL}}));
  const Seen* keyUp = find(log, WM_KEYUP);
  // Bit 31 marks the release and bit 30 says the key was down before; both are set on a key-up.
  EXPECT_NE(keyUp->lParam & (1L << 31), 0);
  EXPECT_NE(keyUp->lParam & (1L << 30), 0);

  // Alt+X comes as the SYS forms.
  log.clear();
  pressKey(XK_Alt_L);
  tapKey(XK_x);
  releaseKey(XK_Alt_L);
  ASSERT_TRUE(pumpUntil([&] {
    has(cls_, log, WM_KEYUP);
    return find(log, WM_SYSKEYUP) != nullptr || find(log, WM_KEYUP) != nullptr;
  }));
  // The wait above ends at the first release, so this lets the other one arrive before log is
  // brought up to date.
  pumpFor(100);
  has(cls_, log, WM_NULL);
  // Index 1, because the first WM_SYSKEYDOWN is the Alt key itself.
  const Seen* sysDown = find(log, WM_SYSKEYDOWN, 1);
  ASSERT_NE(sysDown, nullptr);
  EXPECT_EQ(sysDown->wParam, static_cast<WPARAM>('X'));
  // Bit 29 is the context code, set while Alt is held.
  EXPECT_NE(sysDown->lParam & (1L << 29), 0);
  EXPECT_NE(find(log, WM_SYSCHAR), nullptr);

  // Wheel: one notch up is +120 in the high word, screen coordinates.
  log.clear();
  // X reports wheel notches as buttons: 4 is up, 5 is down.
  clickButton(Button4);
  ASSERT_TRUE(pumpUntil([&] { return has(cls_, log, WM_MOUSEWHEEL); }));
  const Seen* wheel = find(log, WM_MOUSEWHEEL);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel->wParam), WHEEL_DELTA);
  // The pointer has not moved since the click, yet here the position is (300, 250) and not (60,
  // 70), as wheel messages carry screen coordinates.
  EXPECT_EQ(GET_X_LPARAM(wheel->lParam), nx + 60);
  EXPECT_EQ(GET_Y_LPARAM(wheel->lParam), ny + 70);
  log.clear();
  clickButton(Button5);
  ASSERT_TRUE(pumpUntil([&] { return has(cls_, log, WM_MOUSEWHEEL); }));
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(find(log, WM_MOUSEWHEEL)->wParam), -WHEEL_DELTA);

  // Close from the window manager: WM_DELETE_WINDOW becomes SC_CLOSE, then
  // WM_CLOSE, and DefWindowProcW destroys the window.
  log.clear();
  Display* d = userDisplay();
  const ::Window xid = Win32XWindowOf(hwnd);
  // The test plays the window manager's part and sends the close request itself, so no manager
  // needs to run.
  test_support::SendClientMessage(d, xid, xid, "WM_PROTOCOLS",
                                  {static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False))});
  XSync(d, False);
  ASSERT_TRUE(pumpUntil([&] { return !IsWindow(hwnd); }));
  // Fetches what was recorded up to the end of the window, for the order check below.
  has(cls_, log, WM_NULL);
  EXPECT_TRUE(inOrder(messages(log), {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_EQ(find(log, WM_SYSCOMMAND)->wParam, static_cast<WPARAM>(SC_CLOSE));
}

TEST_F(WindowSession, ClickActivatesUnlessThePopupDeclines) {
  HWND first = CreateWindowExW(0, cls_.name(), L"first", WS_POPUP | WS_VISIBLE, 100, 100, 150, 100, nullptr, nullptr,
                               nullptr, nullptr);
  HWND popup = CreateWindowExW(WS_EX_TOOLWINDOW, cls_.name(), L"drop-down", WS_POPUP, 300, 100, 150, 100, nullptr,
                               nullptr, nullptr, nullptr);
  ShowWindow(popup, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(waitViewable(first));
  ASSERT_TRUE(waitViewable(popup));
  // The checks that follow mean something only if showing the pop-up left the first window active.
  ASSERT_EQ(GetActiveWindow(), first);
  // The fixture's handler is copied before it is replaced, because the new one passes on to it all
  // but the pop-up's WM_MOUSEACTIVATE, painting included.
  auto handler = cls_.handler;
  cls_.handler = [&](HWND hwnd, UINT message, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    if (message == WM_MOUSEACTIVATE && hwnd == popup) return MA_NOACTIVATE;
    return handler(hwnd, message, w, l);
  };
  // The pop-up declines: it gets the click, the active window stays.
  std::vector<Seen> log;
  moveMouse(350, 150);
  clickButton(Button1);
  ASSERT_TRUE(pumpUntil([&] { return has(cls_, log, WM_LBUTTONUP); }));
  ASSERT_NE(find(log, WM_MOUSEACTIVATE), nullptr);
  EXPECT_EQ(find(log, WM_MOUSEACTIVATE)->hwnd, popup);
  // The high word names the mouse message that caused the question.
  EXPECT_EQ(HIWORD(find(log, WM_MOUSEACTIVATE)->lParam), WM_LBUTTONDOWN);
  EXPECT_EQ(find(log, WM_LBUTTONDOWN)->hwnd, popup);
  EXPECT_EQ(GetActiveWindow(), first);
  EXPECT_EQ(GetFocus(), first);

  // A plain window is activated by the click, before the click arrives.
  HWND second =
      CreateWindowExW(0, cls_.name(), L"second", WS_POPUP, 100, 300, 150, 100, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(second, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(waitViewable(second));
  pumpFor(600);
  // Drops what showing the window produced, so that log holds only the effects of the click.
  cls_.clear();
  log.clear();
  moveMouse(150, 350);
  clickButton(Button1);
  ASSERT_TRUE(pumpUntil([&] { return has(cls_, log, WM_LBUTTONUP); }));
  std::vector<UINT> order;
  for (const Seen& s : log) {
    // Filtered by window, because the first window gets a WM_ACTIVATE too when it loses
    // activation.
    if (s.hwnd == second && (s.message == WM_MOUSEACTIVATE || s.message == WM_ACTIVATE || s.message == WM_SETFOCUS ||
                             s.message == WM_LBUTTONDOWN))
      order.push_back(s.message);
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_MOUSEACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_LBUTTONDOWN}));
  // Index 0 is the first window being deactivated; index 1 is the second window's activation, with
  // the state in the low word.
  EXPECT_EQ(LOWORD(find(log, WM_ACTIVATE, 1)->wParam), WA_CLICKACTIVE);
  EXPECT_EQ(GetActiveWindow(), second);
  DestroyWindow(second);
  DestroyWindow(popup);
  DestroyWindow(first);
}

TEST_F(WindowSession, DisabledWindowTakesNoClicks) {
  HWND hwnd = CreateWindowExW(0, cls_.name(), L"modal owner", WS_POPUP | WS_VISIBLE, 100, 100, 200, 120, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_TRUE(waitViewable(hwnd));
  EnableWindow(hwnd, FALSE);
  EXPECT_FALSE(IsWindowEnabled(hwnd));
  cls_.clear();
  moveMouse(150, 150);
  clickButton(Button1);
  // Nothing is expected to arrive, so there is no condition to wait for, just a fixed time.
  pumpFor(300);
  const auto seen = cls_.messagesOf({WM_LBUTTONDOWN, WM_LBUTTONUP});
  EXPECT_TRUE(seen.empty());
  EnableWindow(hwnd, TRUE);
  // The same click at the same point must now arrive, which shows that the silence before came
  // from the disabled state and not from a missed window.
  clickButton(Button1);
  std::vector<Seen> log;
  EXPECT_TRUE(pumpUntil([&] { return has(cls_, log, WM_LBUTTONUP); }));
  DestroyWindow(hwnd);
}

TEST_F(WindowSession, CaptureSeesClicksOutsideAndMouseLeaveFollowsTracking) {
  HWND hwnd = CreateWindowExW(0, cls_.name(), L"capture", WS_POPUP | WS_VISIBLE, 300, 300, 100, 80, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_TRUE(waitViewable(hwnd));
  moveMouse(320, 320);
  std::vector<Seen> log;
  // Tracking is asked for only once the pointer is known to be inside, as a leave request made
  // with the pointer outside is answered at once.
  ASSERT_TRUE(pumpUntil([&] { return has(cls_, log, WM_MOUSEMOVE); }));
  TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
  ASSERT_TRUE(TrackMouseEvent(&track));
  log.clear();
  moveMouse(700, 700);
  ASSERT_TRUE(pumpUntil([&] { return has(cls_, log, WM_MOUSELEAVE); }));
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const Seen& s) { return s.message == WM_MOUSELEAVE; }), 1);

  // With the capture a click far outside arrives in client coordinates.
  SetCapture(hwnd);
  log.clear();
  clickButton(Button1);
  ASSERT_TRUE(pumpUntil([&] { return has(cls_, log, WM_LBUTTONDOWN); }));
  const Seen* down = find(log, WM_LBUTTONDOWN);
  // The window's origin is (300, 300), so the click at (700, 700) becomes (400, 400), far beyond
  // its 100 x 80 client area.
  EXPECT_EQ(GET_X_LPARAM(down->lParam), 400);
  EXPECT_EQ(GET_Y_LPARAM(down->lParam), 400);
  HWND other = CreateWindowExW(0, cls_.name(), L"other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  log.clear();
  SetCapture(other);
  // No pumping is needed: the old owner is told of the change during SetCapture itself.
  has(cls_, log, WM_NULL);
  const Seen* changed = find(log, WM_CAPTURECHANGED);
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->hwnd, hwnd);
  EXPECT_EQ(reinterpret_cast<HWND>(changed->lParam), other);
  ReleaseCapture();
  DestroyWindow(other);
  DestroyWindow(hwnd);
}

}  // namespace
