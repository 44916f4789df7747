// When the active window goes (hidden or destroyed) under a window manager,
// the activation and the keyboard pass to the window Windows would choose:
// the owner when it can take them, else the window of the same thread that
// was active before (below the topmost windows when it is not one itself);
// not to whatever the window manager focuses next (a topmost tool window
// here), and not to nobody.
#include "support/display/display_helper.h"

#include <X11/keysym.h>

#include "support/display/window_manager_helper.h"

namespace {

class ActivationHandover : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    ASSERT_TRUE(manager_.running()) << "openbox runs";
  }
  void TearDown() override {
    for (HWND hwnd : windows_)
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
  HWND Make(const wchar_t* title, HWND owner, int x, DWORD exStyle = 0) {
    HWND hwnd =
        CreateWindowExW(exStyle, cls_.name(), title, WS_POPUP, x, 120, 220, 140, owner, nullptr, nullptr, nullptr);
    windows_.push_back(hwnd);
    return hwnd;
  }
  void ShowActive(HWND hwnd) {
    ShowWindow(hwnd, SW_SHOW);
    ASSERT_TRUE(waitViewable(hwnd));
    SetForegroundWindow(hwnd);
    ASSERT_TRUE(pumpUntil([&] { return GetActiveWindow() == hwnd && hasInputFocus(hwnd); }));
  }
  // The keyboard is there: the window has the activation and the server's
  // focus, stays so a moment later, and a typed key reaches it.
  ::testing::AssertionResult KeyboardAt(HWND hwnd) {
    if (!pumpUntil([&] { return GetActiveWindow() == hwnd && hasInputFocus(hwnd); }, 3000))
      return ::testing::AssertionFailure() << "not active with the focus; active " << GetActiveWindow();
    pumpFor(500);  // the window manager's own choice, when it made one, has come by now
    if (GetActiveWindow() != hwnd || !hasInputFocus(hwnd))
      return ::testing::AssertionFailure() << "lost again; active " << GetActiveWindow();
    cls_.clear();
    tapKey(XK_a);
    const bool typed = pumpUntil(
        [&] {
          for (const Seen& s : cls_.take())
            if (s.message == WM_KEYDOWN) return s.hwnd == hwnd;
          return false;
        },
        3000);
    return typed ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the key went elsewhere";
  }

  ScopedWindowManager manager_;
  RecordingClass cls_{L"HandoverProbe"};
  std::vector<HWND> windows_;
};

TEST_F(ActivationHandover, DestroyedDialogHandsTheKeyboardToTheOwnerThatCanTakeIt) {
  HWND main = Make(L"main", nullptr, 40);
  HWND first = Make(L"first tip", main, 300);
  HWND floating = Make(L"floating", nullptr, 700, WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
  ShowActive(main);
  ShowWindow(floating, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(waitViewable(floating));
  EnableWindow(main, FALSE);
  ShowActive(first);
  HWND second = Make(L"second tip", first, 420);
  EnableWindow(first, FALSE);
  ShowActive(second);
  EnableWindow(first, TRUE);
  DestroyWindow(second);
  EXPECT_TRUE(KeyboardAt(first));
}

TEST_F(ActivationHandover, WithTheOwnerDisabledTheWindowActiveBeforeTakesIt) {
  HWND main = Make(L"main", nullptr, 40);
  HWND dialog = Make(L"dialog", main, 300);
  HWND floating = Make(L"floating", nullptr, 700, WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
  ShowActive(main);
  ShowWindow(floating, SW_SHOWNOACTIVATE);
  ASSERT_TRUE(waitViewable(floating));
  EnableWindow(main, FALSE);
  ShowActive(dialog);
  // The topmost window had the activation meanwhile: it stands above the
  // others, not below the window that goes.
  SetForegroundWindow(floating);
  ASSERT_TRUE(pumpUntil([&] { return GetActiveWindow() == floating; }));
  // A window of the disabled main window comes up over the dialog and goes.
  HWND list = Make(L"list", main, 420);
  ShowActive(list);
  ShowWindow(list, SW_HIDE);
  EXPECT_TRUE(KeyboardAt(dialog)) << "hidden";
  ShowActive(list);
  DestroyWindow(list);
  EXPECT_TRUE(KeyboardAt(dialog)) << "destroyed";
}

TEST_F(ActivationHandover, NoWindowLeftToTakeItLeavesTheApplicationInactive) {
  HWND only = Make(L"only", nullptr, 40);
  ShowActive(only);
  DestroyWindow(only);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

}  // namespace
