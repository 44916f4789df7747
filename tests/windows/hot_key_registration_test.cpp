// The main window's hot-key registration without a display (the messaging
// layer keeps the registrations): a key another window holds is counted
// and named as taken until it is unregistered, while an entry without a key
// and one repeating an earlier entry's keys are not.
#include <gtest/gtest.h>

#include "windows/HotKeyRegistration.h"
#include "win32/windows.h"

namespace {

LRESULT CALLBACK Plain(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND MakeWindow() {
  static const ATOM registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Plain;
    wc.lpszClassName = L"HotKeyRegistrationTest";
    return RegisterClassExW(&wc);
  }();
  EXPECT_NE(registered, 0);
  return CreateWindowExW(0, L"HotKeyRegistrationTest", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

CHotKeyItem Key(int32_t id, uint16_t vk, uint16_t mod) { return CHotKeyItem{id, vk, mod}; }

TEST(HotKeyRegistration, OnlyAKeyAnotherWindowHoldsIsTaken) {
  HWND main = MakeWindow();
  HWND holder = MakeWindow();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(RegisterHotKey(holder, 9, MOD_CONTROL, VK_F2));
  std::map<int32_t, CHotKeyItem> keys = {{kHotKeyOpenMain, Key(kHotKeyOpenMain, VK_F1, MOD_CONTROL)},
                                         {kHotKeyStartEnd, Key(kHotKeyStartEnd, VK_F2, MOD_CONTROL)},
                                         {kHotKeyPaused, Key(kHotKeyPaused, VK_F1, MOD_CONTROL)},
                                         {kHotKeyShowFlow, Key(kHotKeyShowFlow, 0, 0)}};
  EXPECT_EQ(RegisterHotKeyMap(main, keys, true), std::vector<int32_t>{kHotKeyStartEnd});
  for (int32_t id : {kHotKeyOpenMain, kHotKeyPaused, kHotKeyShowFlow}) EXPECT_FALSE(IsHotKeyTaken(id)) << id;
  EXPECT_TRUE(IsHotKeyTaken(kHotKeyStartEnd));
  const std::vector<SStringW> lines = TakenHotKeyLines(keys, {kHotKeyStartEnd});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_STREQ(lines[0].c_str(), L"开始/停止录制：Ctrl+F2");

  // Unregistered, then registered again once the holder let go.
  EXPECT_TRUE(RegisterHotKeyMap(main, keys, false).empty());
  EXPECT_FALSE(IsHotKeyTaken(kHotKeyStartEnd));
  ASSERT_TRUE(UnregisterHotKey(holder, 9));
  EXPECT_TRUE(RegisterHotKeyMap(main, keys, true).empty());
  EXPECT_FALSE(IsHotKeyTaken(kHotKeyStartEnd));
  EXPECT_FALSE(RegisterHotKey(holder, 9, MOD_CONTROL, VK_F2)) << "the main window holds it now";
  RegisterHotKeyMap(main, keys, false);
  DestroyWindow(holder);
  DestroyWindow(main);
}

}  // namespace
