// The framework's shortcuts on a Russian layout, typed with XTest on the
// keys' places: an edit field's Ctrl+A, Ctrl+C and Ctrl+V copy its text
// instead of typing "фсм", and a button's Alt accelerator answers its key,
// while a plain key still types the Cyrillic letter. Both ways a desktop
// sets the layout up: "us,ru" switched to its Russian group (where Xlib
// itself reads Ctrl combinations in the Latin group, but not Alt ones), and
// "ru" alone, which holds no Latin group.
#include <map>
#include <string>

#include "base/CodePage.h"
#include "control/SButton.h"
#include "control/SEdit.h"
#include "host_display_fixture.h"
#include "support/Process.h"
// After gtest: Xlib's macros clash with its names.
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr int kX = 160, kY = 120, kW = 360, kH = 120;

struct Layout {
  const char* layouts;  // setxkbmap -layout
  int group;            // the group locked afterwards
};

class ShortcutLayoutTest : public HostDisplayTest, public ::testing::WithParamInterface<Layout> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpHost(kX, kY, kW, kH,
                                      L"<edit name='a' pos='10,10,350,42' font='size:16'/>"
                                      L"<button name='save' pos='10,60,110,90'>保存(&amp;S)</button>"));
    Display* d = userDisplay();
    ASSERT_NO_FATAL_FAILURE(SetLayout("us"));
    for (KeySym k : {XK_a, XK_c, XK_v, XK_s, XK_End, XK_Control_L, XK_Alt_L}) codes_[k] = XKeysymToKeycode(d, k);
    ASSERT_NO_FATAL_FAILURE(SetLayout(GetParam().layouts));
    XkbLockGroup(d, XkbUseCoreKbd, static_cast<unsigned>(GetParam().group));
    XSync(d, False);
    ShowFocused();
  }
  void TearDown() override {
    XkbLockGroup(userDisplay(), XkbUseCoreKbd, 0);
    test_support::Run({"setxkbmap", "-layout", "us"});
    HostDisplayTest::TearDown();
  }
  static void SetLayout(const char* layouts) {
    const test_support::Result set = test_support::Run({"setxkbmap", "-layout", layouts});
    ASSERT_TRUE(set.Succeeded()) << set.Explain();
  }
  void Key(KeySym place, bool down) {
    XTestFakeKeyEvent(userDisplay(), codes_[place], down ? True : False, CurrentTime);
    XSync(userDisplay(), False);
  }
  // The key at the US place `place`, with `held` down when given.
  void Tap(KeySym place, KeySym held = 0) {
    if (held) Key(held, true);
    Key(place, true);
    Key(place, false);
    if (held) Key(held, false);
  }
  SEdit* Edit() { return static_cast<SEdit*>(host->FindDescendantByName(L"a")); }
  bool TextIs(const std::wstring& text) {
    return pumpUntil([&] { return std::wstring(Edit()->GetText().c_str()) == text; });
  }
  void ClickEdit() {
    const RECT rc = Edit()->GetWindowRect();
    moveMouse(kX + rc.left + 8, kY + (rc.top + rc.bottom) / 2);
    pumpFor(30);
    clickButton(1);
    pumpFor(60);
  }

  std::map<KeySym, KeyCode> codes_;
};

TEST_P(ShortcutLayoutTest, CtrlACtrlCEndCtrlVDoublesTheText) {
  ClickEdit();
  Edit()->SetText(L"abc");
  Tap(XK_a, XK_Control_L);
  Tap(XK_c, XK_Control_L);
  Tap(XK_End);
  Tap(XK_v, XK_Control_L);
  EXPECT_TRUE(TextIs(L"abcabc")) << WideToUtf8(Edit()->GetText().c_str());
  // A plain key types the layout's letter.
  Tap(XK_a);
  EXPECT_TRUE(TextIs(L"abcabcф")) << WideToUtf8(Edit()->GetText().c_str());
}

TEST_P(ShortcutLayoutTest, AltWithTheKeyOfSFiresTheButtonsAccelerator) {
  int fired = 0;
  host->FindDescendantByName(L"save")->SubscribeEvent(EventCmd::EventID, [&](EventArgs*) { return ++fired, false; });
  ClickEdit();
  Tap(XK_s, XK_Alt_L);
  ASSERT_TRUE(pumpUntil([&] { return fired > 0; }));
  pumpFor(150);
  EXPECT_EQ(fired, 1);
  EXPECT_STREQ(Edit()->GetText().c_str(), L"") << "the accelerator's key typed nothing";
}

INSTANTIATE_TEST_SUITE_P(Layouts, ShortcutLayoutTest, ::testing::Values(Layout{"us,ru", 1}, Layout{"ru", 0}),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                           return info.param.group ? std::string("UsRuSwitchedToRu") : std::string("RuAlone");
                         });

}  // namespace
