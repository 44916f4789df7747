// Global hot keys: a registered combination pressed through XTest arrives
// as WM_HOTKEY with its id, whatever the lock keys; the same combination
// cannot be registered twice, here or by another program.
#include "support/display/display_helper.h"

#include <X11/keysym.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/Process.h"

namespace {

int probeHotKey(UINT modifiers, UINT vk) {
  test_support::Command command;
  command.args = {DISPLAY_PROBE, "hotkey", std::to_string(modifiers), std::to_string(vk)};
  return test_support::Run(command).ExitCode();
}

class HotKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    hwnd_ = CreateWindowExW(0, cls_.name(), L"hot keys", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override { DestroyWindow(hwnd_); }

  std::vector<WPARAM> hotKeyIds() {
    std::vector<WPARAM> ids;
    for (const Seen& s : cls_.take()) {
      if (s.message == WM_HOTKEY) ids.push_back(s.wParam);
    }
    return ids;
  }

  RecordingClass cls_{L"HotKeyTest"};
  HWND hwnd_ = nullptr;
};

TEST_F(HotKeys, PressedCombinationPostsItsIdWhateverTheLockKeys) {
  ASSERT_TRUE(RegisterHotKey(hwnd_, 2, MOD_CONTROL, VK_F3));
  std::vector<WPARAM> ids;
  pressKey(XK_Control_L);
  tapKey(XK_F3);
  releaseKey(XK_Control_L);
  ASSERT_TRUE(pumpUntil([&] {
    for (WPARAM id : hotKeyIds()) ids.push_back(id);
    return !ids.empty();
  }));
  EXPECT_EQ(ids, std::vector<WPARAM>{2});

  // With Caps Lock on.
  tapKey(XK_Caps_Lock);
  ids.clear();
  pressKey(XK_Control_L);
  tapKey(XK_F3);
  releaseKey(XK_Control_L);
  const bool arrived = pumpUntil([&] {
    for (WPARAM id : hotKeyIds()) ids.push_back(id);
    return !ids.empty();
  });
  tapKey(XK_Caps_Lock);
  EXPECT_TRUE(arrived);

  // F3 alone is not the hot key.
  tapKey(XK_F3);
  pumpFor(200);
  EXPECT_TRUE(hotKeyIds().empty());

  ASSERT_TRUE(UnregisterHotKey(hwnd_, 2));
  pressKey(XK_Control_L);
  tapKey(XK_F3);
  releaseKey(XK_Control_L);
  pumpFor(200);
  EXPECT_TRUE(hotKeyIds().empty());
  EXPECT_FALSE(UnregisterHotKey(hwnd_, 2));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_NOT_REGISTERED));
}

TEST_F(HotKeys, SecondRegistrationFailsHereAndInAnotherProcess) {
  ASSERT_TRUE(RegisterHotKey(hwnd_, 0, MOD_CONTROL | MOD_SHIFT, VK_F4));
  EXPECT_FALSE(RegisterHotKey(hwnd_, 1, MOD_CONTROL | MOD_SHIFT, VK_F4));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
  EXPECT_FALSE(RegisterHotKey(hwnd_, 0, MOD_ALT, VK_F4));  // same id on the same window
  // Another program is refused by the X server.
  EXPECT_EQ(probeHotKey(MOD_CONTROL | MOD_SHIFT, VK_F4), 1);
  // Once released, the other program gets it.
  ASSERT_TRUE(UnregisterHotKey(hwnd_, 0));
  EXPECT_EQ(probeHotKey(MOD_CONTROL | MOD_SHIFT, VK_F4), 0);
}

// Another X client (a window manager binding Ctrl+F2 to a workspace) holds
// the combination with some of the lock modifiers: the registration fails
// as taken and keeps none of the combinations it did get.
int g_holderError = 0;
int CatchHolderError(Display*, XErrorEvent* e) {
  g_holderError = e->error_code;
  return 0;
}
// Grabs Ctrl+F2 with `locks` on the test's own connection; the X error, 0
// when granted.
int HolderGrab(unsigned int locks) {
  Display* d = userDisplay();
  XSync(d, False);
  g_holderError = 0;
  XErrorHandler previous = XSetErrorHandler(CatchHolderError);
  XGrabKey(d, XKeysymToKeycode(d, XK_F2), ControlMask | locks, DefaultRootWindow(d), False, GrabModeAsync,
           GrabModeAsync);
  XSync(d, False);
  XSetErrorHandler(previous);
  return g_holderError;
}
void HolderRelease(unsigned int locks) {
  Display* d = userDisplay();
  XUngrabKey(d, XKeysymToKeycode(d, XK_F2), ControlMask | locks, DefaultRootWindow(d));
  XSync(d, False);
}

TEST_F(HotKeys, AnotherClientsGrabWithAnyLockModifiersMakesItTaken) {
  for (unsigned int locks : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
    SCOPED_TRACE(locks);
    ASSERT_EQ(HolderGrab(locks), 0);
    SetLastError(0);
    EXPECT_FALSE(RegisterHotKey(hwnd_, 5, MOD_CONTROL, VK_F2));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    HolderRelease(locks);
    // Nothing of ours stayed behind: the holder gets every combination.
    for (unsigned int other : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
      EXPECT_EQ(HolderGrab(other), 0) << "with locks " << other;
      HolderRelease(other);
    }
  }
  // Once the holder let go, the program gets it.
  EXPECT_TRUE(RegisterHotKey(hwnd_, 5, MOD_CONTROL, VK_F2));
  EXPECT_EQ(HolderGrab(0), BadAccess);
  UnregisterHotKey(hwnd_, 5);
}

TEST_F(HotKeys, DestroyedWindowReleasesItsHotKeys) {
  HWND other =
      CreateWindowExW(0, cls_.name(), L"short-lived", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(RegisterHotKey(other, 3, MOD_CONTROL | MOD_ALT, 'K'));
  DestroyWindow(other);
  EXPECT_TRUE(RegisterHotKey(hwnd_, 3, MOD_CONTROL | MOD_ALT, 'K'));
  UnregisterHotKey(hwnd_, 3);
}

}  // namespace
