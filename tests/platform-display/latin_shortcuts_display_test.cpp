// Keys on a Russian layout, pressed with XTest: the letter keys carry the
// virtual keys of their Latin meaning (VK_A for the key that types "ф"),
// a plain press still types the Cyrillic letter, and with Ctrl or Alt held
// the key types what the Latin key types, never the Cyrillic letter. Both
// ways a desktop sets the layout up: "us,ru" switched to its Russian
// group (where Xlib itself reads Ctrl combinations in the Latin group, but
// neither Alt ones nor plain presses), and "ru" alone, which holds no
// Latin group at all.
#include "support/display/display_helper.h"

#include <map>
#include <string>
#include <vector>

#include "support/Process.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

struct Layout {
  const char* layouts;  // setxkbmap -layout
  int group;            // the group locked afterwards
};

void SetLayout(const char* layouts) {
  const test_support::Result set = test_support::Run({"setxkbmap", "-layout", layouts});
  ASSERT_TRUE(set.Succeeded()) << set.Explain();
}

class LatinShortcuts : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    Display* d = userDisplay();
    // The keys' places, read on the US layout: "ru" alone has no Latin
    // keysym to find them by.
    ASSERT_NO_FATAL_FAILURE(SetLayout("us"));
    for (KeySym k : {XK_a, XK_s, XK_Control_L, XK_Alt_L}) codes_[k] = XKeysymToKeycode(d, k);
    ASSERT_NO_FATAL_FAILURE(SetLayout(GetParam().layouts));
    XkbLockGroup(d, XkbUseCoreKbd, static_cast<unsigned>(GetParam().group));
    XSync(d, False);
    hwnd_ =
        CreateWindowExW(0, cls_.name(), L"layout", WS_POPUP, 100, 100, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    ASSERT_TRUE(waitViewable(hwnd_));
    ASSERT_TRUE(pumpUntil([&] { return hasInputFocus(hwnd_); }));
    pumpFor(100);
    cls_.clear();
  }
  void TearDown() override {
    DestroyWindow(hwnd_);
    XkbLockGroup(userDisplay(), XkbUseCoreKbd, 0);
    test_support::Run({"setxkbmap", "-layout", "us"});
  }
  void Key(KeySym place, bool down) {
    XTestFakeKeyEvent(userDisplay(), codes_[place], down ? True : False, CurrentTime);
    XSync(userDisplay(), False);
  }
  // Presses the key at the US place `place` with `held` (whose virtual key
  // is `heldVk`, 0 for none) down; returns the key and character messages
  // up to the last release.
  std::vector<std::pair<UINT, WPARAM>> Press(KeySym held, UINT heldVk, KeySym place, UINT placeVk) {
    if (held) Key(held, true);
    Key(place, true);
    Key(place, false);
    if (held) Key(held, false);
    const UINT lastVk = held ? heldVk : placeVk;
    std::vector<std::pair<UINT, WPARAM>> seen;
    bool released = false;
    pumpUntil([&] {
      for (const Seen& s : cls_.take()) {
        if ((s.message == WM_KEYUP || s.message == WM_SYSKEYUP) && s.wParam == lastVk) released = true;
        const bool down = s.message == WM_KEYDOWN || s.message == WM_SYSKEYDOWN;
        const bool character = s.message == WM_CHAR || s.message == WM_SYSCHAR;
        if ((down && s.wParam != heldVk) || character) seen.emplace_back(s.message, s.wParam);
      }
      return released;
    });
    return seen;
  }

  RecordingClass cls_{L"LatinShortcuts"};
  HWND hwnd_ = nullptr;
  std::map<KeySym, KeyCode> codes_;
};

TEST_P(LatinShortcuts, LetterKeysCarryTheirLatinMeaning) {
  using Seen = std::vector<std::pair<UINT, WPARAM>>;
  // A plain press: the Latin key, the layout's letter.
  EXPECT_EQ(Press(0, 0, XK_a, 'A'), (Seen{{WM_KEYDOWN, 'A'}, {WM_CHAR, 0x0444}}));
  // Ctrl+A: the control character of "a", not "ф".
  EXPECT_EQ(Press(XK_Control_L, VK_CONTROL, XK_a, 'A'), (Seen{{WM_KEYDOWN, 'A'}, {WM_CHAR, 0x01}}));
  // Alt+S: the system key and character of "s", not "ы".
  EXPECT_EQ(Press(XK_Alt_L, VK_MENU, XK_s, 'S'), (Seen{{WM_SYSKEYDOWN, 'S'}, {WM_SYSCHAR, 's'}}));
}

INSTANTIATE_TEST_SUITE_P(Layouts, LatinShortcuts, ::testing::Values(Layout{"us,ru", 1}, Layout{"ru", 0}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                           return info.param.group ? std::string("UsRuSwitchedToRu") : std::string("RuAlone");
                         });

}  // namespace
