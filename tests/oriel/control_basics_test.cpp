// The basic controls in a window tree without a screen: classes by their
// XML names, values and their limits, groups, keys, accelerators, fades,
// text lines, tab pages and the caption's messages to its host.
#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "support/oriel/SwndHostTest.h"
#include "control/SButton.h"
#include "control/SCaption.h"
#include "control/SCheckBox.h"
#include "control/SImageWnd.h"
#include "control/SLink.h"
#include "control/SProgress.h"
#include "control/SRadioBox.h"
#include "control/SStatic.h"
#include "control/STabCtrl.h"
#include "control/SToggle.h"
#include "res.mgr/SSkinPool.h"

namespace {

// Feeds mouse, key and scale messages to controls made from XML in a host that has no window on
// screen, then checks their state, events and painted pixels. Input goes either through the host's
// frame dispatcher, which picks the target from the point, or straight to one control with
// SendSwndMessage. Subscribed handlers count or copy events into locals of the test, so the order
// of calls in a test matters to its totals. The caption test alone puts a host over a real HWND,
// whose window procedure records messages through a global pointer.
LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

// Gives the tests a 400 by 300 host, so points such as (300, 200) lie inside the host but outside
// the small controls placed at its top left.
class ControlsTest : public SwndHostTest {
 protected:
  ControlsTest() : SwndHostTest(400, 300) {}
  template <class T>
  T* Find(const wchar_t* name) {
    // Null comes back both for a name that is not in the tree and for a control of another type,
    // so a test should assert the result before using it when either could happen.
    return dynamic_cast<T*>(host->FindDescendantByName(SStringW(name)));
  }
  // Aims at the centre of the window rectangle. The move goes first, so the control is hovered
  // before the press, and the pointer stays there afterwards: tests that read a frame index after
  // a click see the hover state too.
  void Click(SWindow* w) {
    const RECT rc = w->GetWindowRect();
    const int x = (rc.left + rc.right) / 2, y = (rc.top + rc.bottom) / 2;
    host->DispatchFrameMessage(WM_MOUSEMOVE, 0, At(x, y));
    host->DispatchFrameMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
    host->DispatchFrameMessage(WM_LBUTTONUP, 0, At(x, y));
  }
};

TEST_F(ControlsTest, EveryControlIsMadeByItsXmlName) {
  const std::pair<const wchar_t*, const wchar_t*> names[] = {
      {L"text", L"text"},
      {L"link", L"link"},
      {L"img", L"img"},
      {L"icon", L"icon"},
      {L"animateimg", L"animateimg"},
      {L"progress", L"progress"},
      {L"hr", L"hr"},
      {L"group", L"group"},
      {L"button", L"button"},
      {L"imgbtn", L"imgbtn"},
      {L"imgBtn", L"imgbtn"},
      {L"check", L"check"},
      {L"radio", L"radio"},
      {L"toggle", L"toggle"},
      {L"caption", L"caption"},
      {L"hotkey", L"hotkey"},
      {L"tabctrl", L"tabctrl"},
  };
  // The second column is the class name that IsClass must accept, which need not be spelled like
  // the element: "imgBtn" makes an "imgbtn".
  for (const auto& [element, cls] : names) {
    const SStringW xml = SStringW(L"<") + element + L" pos='0,0,10,10'/>";
    SWindow* w = Make(xml.c_str());
    ASSERT_NE(w, nullptr) << XmlUtf8(SStringW(element)).c_str();
    EXPECT_TRUE(w->IsClass(cls)) << XmlUtf8(SStringW(element)).c_str();
    EXPECT_TRUE(w->IsClass(L"window"));
  }
  // IsClass also answers for base classes, so an image button passes as a button as well as a
  // window.
  EXPECT_TRUE(Make(L"<imgbtn pos='0,0,10,10'/>")->IsClass(L"button"));
}

TEST_F(ControlsTest, ProgressKeepsItsValueInRangeAndAnEmptyRangeShowsNothing) {
  auto* p = static_cast<SProgress*>(Make(L"<progress name='p' pos='0,0,200,20' value='50' showPercent='1'/>"));
  ASSERT_NE(p, nullptr);
  const RECT client = p->ClientRect();
  RECT bar = p->BarRect();
  // With the value at 50 in a range of 0 to 100 the bar takes half of the client width, measured
  // from the client rectangle and not from the 200 pixels of "pos".
  EXPECT_EQ(bar.right - bar.left, (client.right - client.left) / 2);
  EXPECT_EQ(p->PercentText(), SStringW(L"50%"));
  // Values outside the range are clamped and not refused: 500 becomes 100 and -5 becomes 0, where
  // the bar is an empty rectangle.
  p->SetValue(500);
  EXPECT_EQ(p->GetValue(), 100);
  p->SetValue(-5);
  EXPECT_EQ(p->GetValue(), 0);
  bar = p->BarRect();
  EXPECT_TRUE(IsRectEmpty(&bar));
  p->SetValue(70);
  // Narrowing the range moves the value with it. 70 lies above 10 to 40 and drops to 40; the range
  // of 60 to 60 then lifts 40 to 60.
  p->SetRange(10, 40);
  EXPECT_EQ(p->GetValue(), 40);
  p->SetRange(60, 60);  // minimum = maximum
  EXPECT_EQ(p->GetValue(), 60);
  bar = p->BarRect();
  EXPECT_TRUE(IsRectEmpty(&bar));
  EXPECT_EQ(p->PercentText(), SStringW(L"0%"));
  IRenderTarget* rt = NewTarget(400, 300);
  p->PaintInRegion(rt, static_cast<const RECT*>(nullptr));  // paints without dividing by zero
}

// Without the framework's skins a progress bar has nothing to draw with:
// its creation fails and it leaves the tree.
TEST_F(OrielAppTest, AProgressWithoutSkinsIsNotCreated) {
  auto* bare = new SwndTestHost(100, 100);
  EXPECT_EQ(bare->CreateChildrenFromString(SStringW(L"<progress pos='0,0,20,20'/>")), nullptr);
  EXPECT_EQ(bare->GetChildrenCount(), 0);
  // The destroy message takes the tree down first; Release then gives up the test's own reference.
  // The other host made by hand here, in the caption test, ends in the same order.
  bare->SendSwndMessage(SWM_DESTROY);
  bare->Release();
}

TEST_F(ControlsTest, ImageSkinSetToNoneForgetsTheSkinItReleased) {
  auto* img = static_cast<SImageWnd*>(Make(L"<img pos='0,0,40,40'/>"));
  ISkinObj* skin = app->NewSkinByClass(L"colorrect");
  ASSERT_NE(skin, nullptr);
  skin->ApplyAttribute(SStringW(L"normal"), SStringW(L"#ff0000"), TRUE);
  EXPECT_TRUE(img->SetSkin(skin, 0, TRUE));
  // AddRef is used to read the count: one reference from NewSkinByClass, one taken by SetSkin, one
  // from this call. The Release below undoes the probe and leaves two.
  EXPECT_EQ(skin->AddRef(), 3);  // ours, the window's, this one
  skin->Release();
  // Clearing the skin reports FALSE although it takes effect, so the result says whether a skin is
  // set now, not whether the call worked.
  EXPECT_FALSE(img->SetSkin(nullptr));
  EXPECT_EQ(img->GetSkin(), nullptr);
  EXPECT_EQ(skin->AddRef(), 2);  // the window's reference is gone
  skin->Release();
  IRenderTarget* rt = NewTarget(400, 300);
  img->PaintInRegion(rt, static_cast<const RECT*>(nullptr));  // nothing left to draw, nothing released twice
  // Zero here shows that the count stayed exact through the paint: only the test's reference was
  // left, and the window neither kept nor dropped one more.
  EXPECT_EQ(skin->Release(), 0);
  EXPECT_FALSE(img->SetIcon(0));
}

// Radio boxes are grouped by their parent window. "a" and "b" share g1 while "c" sits alone in g2,
// so a click on "b" may change "a" but not "c".
TEST_F(ControlsTest, CheckingARadioUnchecksItsSiblingQuietly) {
  Make(
      L"<window name='g1' pos='0,0,200,100'>"
      L"<radio name='a' pos='0,0,100,20' checked='1'/><radio name='b' pos='0,20,100,40'/></window>"
      L"<window name='g2' pos='0,100,200,200'><radio name='c' pos='0,0,100,20' checked='1'/></window>");
  auto* a = Find<SRadioBox>(L"a");
  auto* b = Find<SRadioBox>(L"b");
  auto* c = Find<SRadioBox>(L"c");
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(a->IsChecked());
  int aChanges = 0, bChanges = 0;
  // The comma expression counts the event and returns false in one statement; the other counting
  // handlers have the same form.
  a->SubscribeEvent(EventSwndStateChanged::EventID, [&](EventArgs*) { return ++aChanges, false; });
  b->SubscribeEvent(EventSwndStateChanged::EventID, [&](EventArgs*) { return ++bChanges, false; });
  Click(b);
  EXPECT_TRUE(b->IsChecked());
  EXPECT_FALSE(a->IsChecked());
  // The sibling loses its check without raising a state event, so a listener on "a" does not hear
  // that it was unchecked. The count for "b" is only required to be positive, because hover and
  // press can change its state as well as the check.
  EXPECT_EQ(aChanges, 0);
  EXPECT_GT(bChanges, 0);
  EXPECT_TRUE(c->IsChecked()) << "another parent is another group";
  // The group can be asked through any member in it: "a", itself unchecked, names "b".
  EXPECT_EQ(a->GetGroupSelection(), b);
  // Checked from code, the group follows too.
  a->SetChecked(TRUE);
  EXPECT_FALSE(b->IsChecked());
}

// The word "false" clears a check box but sets a radio box, so layouts must write "0" to leave a
// radio box unchecked. The radio box has a parent of its own here, which keeps the check box out
// of its group.
TEST_F(ControlsTest, CheckedReadsDifferentlyForCheckAndRadioBoxes) {
  Make(
      L"<check name='k' pos='0,0,100,20' checked='1'/><window pos='0,30,200,60'><radio name='r' pos='0,0,100,20' checked='false'/></window>");
  auto* k = Find<SCheckBox>(L"k");
  auto* r = Find<SRadioBox>(L"r");
  EXPECT_TRUE(k->IsChecked());
  k->ApplyAttribute(SStringW(L"checked"), SStringW(L"false"), FALSE);
  EXPECT_FALSE(k->IsChecked());
  EXPECT_TRUE(r->IsChecked()) << "only \"0\" leaves a radio box unchecked";
  r->ApplyAttribute(SStringW(L"checked"), SStringW(L"0"), FALSE);
  EXPECT_FALSE(r->IsChecked());
}

TEST_F(ControlsTest, RadioAlignedRightDrawsItsBoxAtTheRight) {
  auto* r = static_cast<SRadioBox*>(Make(L"<radio pos='10,10,210,40' iconAlign='right'>x</radio>"));
  const RECT box = r->BoxRect();
  const RECT text = r->TextRectangle();
  EXPECT_EQ(box.right, 210);
  // The text gives up the width of the box and a gap of 4 pixels: a box 16 pixels wide would start
  // at 194 and the text would end at 190.
  EXPECT_EQ(text.right, 210 - (box.right - box.left) - 4);
  // The attribute's value is case sensitive. An unknown word returns E_FAIL and leaves the earlier
  // alignment in force, as the next check shows.
  EXPECT_EQ(r->ApplyAttribute(SStringW(L"iconAlign"), SStringW(L"Right"), FALSE), E_FAIL);
  EXPECT_EQ(r->BoxRect().right, 210);
}

// Both boxes keep their skins with the window: a new scale takes the pools'
// skins at that scale, a colour tints the box as painted, and no colour
// gives the plain box back.
TEST_F(ControlsTest, BothBoxesFollowScaleAndColourWithTheirSkins) {
  for (const wchar_t* xml : {L"<check pos='10,10,110,40'/>", L"<radio pos='10,10,110,40' iconValign='middle'/>"}) {
    SCOPED_TRACE(XmlUtf8(SStringW(xml)).c_str());
    // Both controls are handled through SBoxWindow, the base they share, so one loop covers the
    // two.
    auto* box = dynamic_cast<SBoxWindow*>(Make(xml));
    ASSERT_NE(box, nullptr);
    const RECT rc = box->BoxRect();
    // An empty box would make every pixel comparison below compare two empty lists, which are
    // equal whatever was painted.
    ASSERT_GT(rc.right - rc.left, 0);
    // Repaints the host and reads back the pixels under the box. It uses the rectangle taken at
    // the first scale, so it must be called only while the scale is 100. Invalidate comes first so
    // that the paint has the box to redraw.
    auto painted = [&] {
      box->Invalidate();
      host->Paint();
      std::vector<uint32_t> pixels;
      for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) pixels.push_back(Pixel(host->Target(), x, y));
      return pixels;
    };
    const auto plain = painted();
    box->SendSwndMessage(SWM_COLORIZE, 0xFF00A000);
    EXPECT_NE(painted(), plain) << "the colour reaches the box's skin";
    box->SendSwndMessage(SWM_COLORIZE, 0);
    EXPECT_EQ(painted(), plain);

    // The scale is in percent of the unscaled size. At 200 both sides double, and going back to
    // 100 must give the first width again, with no rounding left over.
    box->SendSwndMessage(SWM_UPDATESCALE, 200);
    const RECT scaled = box->BoxRect();
    EXPECT_EQ(scaled.right - scaled.left, 2 * (rc.right - rc.left));
    EXPECT_EQ(scaled.bottom - scaled.top, 2 * (rc.bottom - rc.top));
    box->SendSwndMessage(SWM_UPDATESCALE, 100);
    EXPECT_EQ(box->BoxRect().right - box->BoxRect().left, rc.right - rc.left);
    // The two boxes share one place in the host, so the first has to go before the second is made
    // and painted there.
    host->DeleteChild(box);
  }
}

// The check flips on the release, and only when the release falls inside the control that took the
// press. The point (300, 200) is still in the host, so it is the control's rectangle that decides.
TEST_F(ControlsTest, APressReleasedOutsideACheckBoxChangesNothing) {
  auto* k = static_cast<SCheckBox*>(Make(L"<check pos='10,10,110,30'>k</check>"));
  int commands = 0;
  k->SubscribeEvent(EventCmd::EventID, [&](EventArgs*) { return ++commands, false; });
  host->DispatchFrameMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(20, 20));
  host->DispatchFrameMessage(WM_LBUTTONUP, 0, At(300, 200));
  EXPECT_FALSE(k->IsChecked());
  EXPECT_EQ(commands, 0);
  Click(k);
  EXPECT_TRUE(k->IsChecked());
  EXPECT_EQ(commands, 1);
  // Frames come in two sets of four: normal, hover, pressed, disabled, with 4 added when checked.
  // Pressed wins over hover and disabled wins over hover, so checked with hover is 4 + 1 = 5 and
  // disabled with hover stays 3.
  const std::pair<DWORD, int> frames[] = {{0, 0},
                                          {WndState_Hover, 1},
                                          {WndState_Hover | WndState_PushDown, 2},
                                          {WndState_Disable | WndState_Hover, 3},
                                          {WndState_Check, 4},
                                          {WndState_Check | WndState_Hover, 5},
                                          {WndState_Check | WndState_PushDown, 6},
                                          {WndState_Check | WndState_Disable, 7}};
  for (const auto& [state, frame] : frames) EXPECT_EQ(CheckFrameIndex(state), frame) << state;
  // Space flips it and commands; other keys do nothing.
  k->SendSwndMessage(WM_KEYDOWN, VK_SPACE);
  // The click above left the box checked, so Space clears it, and the command count goes from 1 to
  // 2.
  EXPECT_FALSE(k->IsChecked());
  EXPECT_EQ(commands, 2);
  k->SendSwndMessage(WM_KEYDOWN, 'A');
  EXPECT_FALSE(k->IsChecked());
}

TEST_F(ControlsTest, ButtonAcceleratorsComeFromTheTextOrAccel) {
  Make(
      L"<button name='rec' pos='0,0,80,24'>录音(&amp;R)</button>"
      L"<button name='plain' pos='0,30,80,54'>录音(R)</button>"
      L"<button name='hidden' pos='0,60,80,84' accel='ctrl+f5' disableAccelIfInvisible='1' visible='0'/>");
  auto* rec = Find<SButton>(L"rec");
  // The low word is the key and the high word the modifiers: "&R" in the text gives Alt, 1, and R,
  // 0x52, so 0x10052. Without the ampersand the letter in brackets means nothing and the value
  // stays 0.
  EXPECT_EQ(rec->GetAccelerator(), 0x10052u);
  EXPECT_EQ(Find<SButton>(L"plain")->GetAccelerator(), 0u);
  int fired = 0;
  rec->SubscribeEvent(EventCmd::EventID, [&](EventArgs*) { return ++fired, false; });
  CFocusManager& focus = host->GetFocusManager();
  EXPECT_TRUE(focus.DispatchAccelerator(0x10052));
  EXPECT_EQ(fired, 1);
  rec->SetEnabled(FALSE);
  // DispatchAccelerator reports whether a control took the key, so FALSE leaves the combination
  // free for other use.
  EXPECT_FALSE(focus.DispatchAccelerator(0x10052)) << "a disabled button never fires";
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(focus.DispatchAccelerator(0x20074)) << "hidden, with disableAccelIfInvisible";
  // Replacing "accel" drops the old combination.
  auto* hidden = Find<SButton>(L"hidden");
  hidden->SetVisible(TRUE);
  // The same combination, Ctrl with F5 or 0x20074, works once the button is visible, so hiding it
  // blocks the accelerator without losing it.
  EXPECT_TRUE(focus.DispatchAccelerator(0x20074));
  hidden->ApplyAttribute(SStringW(L"accel"), SStringW(L"ctrl+f6"), FALSE);
  EXPECT_FALSE(focus.DispatchAccelerator(0x20074));
  EXPECT_TRUE(focus.DispatchAccelerator(0x20075));
  // Destroyed, the button leaves the accelerator table.
  hidden->Destroy();
  // The table belongs to the host's focus manager and outlives the button, so an entry left behind
  // would name a button that is already destroyed.
  EXPECT_FALSE(focus.DispatchAccelerator(0x20075));
}

TEST_F(ControlsTest, SpaceAndEnterPressAndReleaseAButton) {
  auto* b = static_cast<SButton*>(Make(L"<button pos='0,0,80,24'>b</button>"));
  int commands = 0;
  b->SubscribeEvent(EventCmd::EventID, [&](EventArgs*) { return ++commands, false; });
  // Key down only sets the pressed state; the command comes with key up. Each key therefore gives
  // one command, two in all.
  for (UINT key : {VK_SPACE, VK_RETURN}) {
    b->SendSwndMessage(WM_KEYDOWN, key);
    EXPECT_TRUE(b->GetState() & WndState_PushDown);
    b->SendSwndMessage(WM_KEYUP, key);
    EXPECT_FALSE(b->GetState() & WndState_PushDown);
  }
  EXPECT_EQ(commands, 2);
  BOOL handled = TRUE;
  b->SendSwndMessage(WM_KEYUP, VK_SPACE, 0, &handled);  // not pressed: no command
  EXPECT_EQ(commands, 2);
  b->SendSwndMessage(WM_KEYDOWN, 'X', 0, &handled);
  // A key that the button has no use for is handed back as not handled, so the sender can tell it
  // from Space or Enter.
  EXPECT_FALSE(handled);
}

TEST_F(ControlsTest, HoverFadesInOverCeilOf205OverStepFrames) {
  auto* b = static_cast<SButton*>(Make(L"<button pos='0,0,80,24' animate='1' animateStep='40'>b</button>"));
  host->DispatchFrameMessage(WM_MOUSEMOVE, 0, At(10, 10));
  // The fade starts at 50, not at 0, and so has 205 steps of alpha to cover.
  ASSERT_EQ(b->GetFadeAlpha(), 50);
  int frames = 0;
  while (b->GetFadeAlpha() < 255 && frames < 100) {
    host->AdvanceFrame();
    ++frames;
  }
  // With a step of 40 the alpha runs 90, 130, 170, 210, 250 and then stops at 255: 6 frames, and
  // (205 + 39) / 40 is 6 as well. The limit of 100 in the loop only ends the test if the fade
  // never finishes.
  EXPECT_EQ(frames, (205 + 39) / 40);
  host->AdvanceFrame();  // the fade left the timeline
  EXPECT_EQ(b->GetFadeAlpha(), 255);
  // Pressing while holding the capture starts no fade.
  host->DispatchFrameMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));
  host->DispatchFrameMessage(WM_MOUSEMOVE, MK_LBUTTON, At(300, 200));
  // Leaving the button would normally change its hover state and start a new fade. While the
  // capture is held the alpha stays at 255.
  EXPECT_EQ(b->GetFadeAlpha(), 255);
  host->DispatchFrameMessage(WM_LBUTTONUP, 0, At(300, 200));
}

TEST_F(ControlsTest, ToggleFlipsOnAClickInside) {
  auto* t = static_cast<SToggle*>(Make(L"<toggle pos='0,0,16,16'/>"));
  EXPECT_FALSE(t->GetToggle());
  Click(t);
  EXPECT_TRUE(t->GetToggle());
  // Click leaves the pointer at (8, 8), inside the toggle, so the frame read here includes the
  // hover.
  EXPECT_EQ(t->FrameIndex(), 4) << "toggled and hovered";
  host->DispatchFrameMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(8, 8));
  host->DispatchFrameMessage(WM_LBUTTONUP, 0, At(100, 100));
  EXPECT_TRUE(t->GetToggle());
}

// Records the lines a multi-line text draws.
class LineRecorder : public SStatic {
 public:
  // DrawTextBlock reaches this override once for each line it lays out. The slice from first,
  // count characters long, and its top are stored before the base class draws, so the recorder
  // watches the layout without changing it.
  void DrawTextLine(IRenderTarget* rt, const SStringW& text, int first, int count, RECT* rc, UINT format) override {
    lines.push_back(text.Mid(first, count));
    tops.push_back(rc->top);
    SStatic::DrawTextLine(rt, text, first, count, rc, format);
  }
  std::vector<SStringW> lines;
  // Runs in step with "lines", entry for entry, as long as both are cleared together. A test that
  // clears only the lines must not read the tops until it has cleared these too.
  std::vector<int> tops;
};

TEST_F(ControlsTest, MultiLineTextBreaksAtBothLineEndsAndWrapsInsideWords) {
  auto* t = new LineRecorder;
  host->AttachChild(t);
  t->ApplyAttribute(SStringW(L"multiLines"), SStringW(L"1"), TRUE);
  IRenderTarget* rt = NewTarget(400, 300);
  SIZE letter{0, 0};
  // The expected positions are built from the measured height of a letter, so the test does not
  // depend on the size of the font.
  rt->MeasureText(L"A", 1, &letter);
  RECT rc{0, 0, 400, 300};
  // The text holds a backslash followed by n as two characters and, after "two", a real line feed.
  // Both end a line and neither appears in the recorded lines.
  t->DrawTextBlock(rt, SStringW(L"one\\ntwo\nthree"), &rc, 0);
  ASSERT_EQ(t->lines.size(), 3u);
  EXPECT_EQ(t->lines[0], SStringW(L"one"));
  EXPECT_EQ(t->lines[1], SStringW(L"two"));
  EXPECT_EQ(t->lines[2], SStringW(L"three"));
  EXPECT_EQ(t->tops[1] - t->tops[0], letter.cy + 5);
  // A word wider than the box is cut where the next letter no longer fits.
  t->lines.clear();
  SIZE word{0, 0};
  rt->MeasureText(L"MMMMMMMMMM", 10, &word);
  RECT narrow{0, 0, word.cx / 2, 300};
  t->DrawTextBlock(rt, SStringW(L"MMMMMMMMMM"), &narrow, 0);
  ASSERT_GE(t->lines.size(), 2u);
  EXPECT_LT(t->lines[0].GetLength(), 10);
  SStringW joined;
  for (const SStringW& l : t->lines) joined += l;
  // Joining the pieces proves that cutting inside a word neither loses nor repeats a letter.
  EXPECT_EQ(joined, SStringW(L"MMMMMMMMMM"));
  // Too little height: the walk stops at the wrap whose next line would
  // start below the bottom.
  t->lines.clear();
  // The second line would start at the letter's height plus 5, below a bottom at the height plus
  // 2, so only one line is drawn although the narrow box needs several.
  RECT low{0, 0, word.cx / 4, letter.cy + 2};
  t->DrawTextBlock(rt, SStringW(L"MMMMMMMMMM"), &low, 0);
  EXPECT_EQ(t->lines.size(), 1u);
  // Bottom alignment ends the last line at the bottom.
  t->lines.clear();
  t->tops.clear();
  RECT tall{0, 0, 400, 200};
  t->DrawTextBlock(rt, SStringW(L"a\nb"), &tall, DT_BOTTOM);
  ASSERT_EQ(t->tops.size(), 2u);
  EXPECT_EQ(t->tops[1] + letter.cy, 200);
}

// A wrapped line ends between words or wide characters, before no closing
// mark and after no opening one: in each box the text comes back whole,
// the named stretch stays on one line, no line starts with a closing mark
// and each line fits.
TEST_F(ControlsTest, MultiLineTextWrapsBetweenWordsAndKeepsMarksWithTheirNeighbours) {
  auto* t = new LineRecorder;
  host->AttachChild(t);
  t->ApplyAttribute(SStringW(L"multiLines"), SStringW(L"1"), TRUE);
  IRenderTarget* rt = NewTarget(400, 300);
  // Measures on the same target that draws the text, so box widths and line widths come from the
  // same font.
  auto width = [rt](const SStringW& s) {
    SIZE size{0, 0};
    rt->MeasureText(s.c_str(), s.GetLength(), &size);
    return static_cast<int>(size.cx);
  };
  const struct {
    const wchar_t* text;
    const wchar_t* fits;   // what the box's width just holds
    const wchar_t* whole;  // stays on one line
  } cases[] = {
      {L"暂停/恢复录制：Ctrl+F3；开始", L"暂停/恢复录制：Ctrl", L"Ctrl+F3；"},
      {L"暂停/恢复录制：Ctrl+F3；开始", L"暂停/恢复录制：Ctrl+F3", L"Ctrl+F3；"},
      {L"one two three", L"one tw", L"two"},
      {L"录制“更多设置”中", L"录制“", L"“更"},
      {L"按下时不会生效。可在", L"按下时不会生效", L"效。"},
  };
  for (const auto& c : cases) {
    const SStringW text(c.text);
    // One pixel more than the sample text needs, so the sample itself fits and what follows it
    // does not. "one tw" cuts into "two", and the break must move back to the space. A box that
    // holds "Ctrl+F3" but not the mark behind it must send the word down together with its mark.
    const int box = width(SStringW(c.fits)) + 1;
    RECT rc{0, 0, box, 300};
    t->lines.clear();
    t->DrawTextBlock(rt, text, &rc, 0);
    SStringW joined;
    bool kept = false;
    for (const SStringW& line : t->lines) {
      joined += line;
      kept = kept || std::wstring(line.c_str()).find(c.whole) != std::wstring::npos;
      // A space at a break stays on the line it ends, which keeps the joined text whole, and may
      // hang over the edge. Only the part without trailing spaces has to fit.
      SStringW inked = line;
      inked.TrimRight();
      EXPECT_LE(width(inked), box) << XmlUtf8(line).c_str();
      EXPECT_EQ(std::wstring(L"，。；：！？”）").find(line.c_str()[0]), std::wstring::npos)
          << "a line starts with a closing mark: " << XmlUtf8(line).c_str();
    }
    EXPECT_EQ(joined, text);
    EXPECT_TRUE(kept) << XmlUtf8(SStringW(c.whole)).c_str() << " broken in " << XmlUtf8(text).c_str();
    // Text left on one line would pass the checks for whole and unbroken stretches without testing
    // any wrap.
    EXPECT_GE(t->lines.size(), 2u) << XmlUtf8(text).c_str() << " was not wrapped";
  }
}

TEST_F(ControlsTest, ALinkWithoutTextShowsItsTarget) {
  auto* l = static_cast<SLink*>(Make(L"<link pos='0,0,300,20' href='https://example.invalid/x'/>"));
  EXPECT_EQ(l->GetText(), SStringW(L"https://example.invalid/x"));
  EXPECT_EQ(l->GetLinkTarget(), SStringW(L"https://example.invalid/x"));
}

TEST_F(ControlsTest, TabPagesSwitchWithVetoAndEvents) {
  auto* tab =
      static_cast<STabCtrl*>(Make(L"<tabctrl pos='0,0,300,200' tabHeight='0'>"
                                  L"<page name='p0'/><page name='p1'/><page name='p2'/><ignored/></tabctrl>"));
  // An element that is not a page is skipped, so the count is 3. With a tab height of 0 the strip
  // takes no room, and a page fills the whole 300 by 200.
  ASSERT_EQ(tab->GetItemCount(), 3);
  EXPECT_EQ(tab->GetCurSel(), 0);
  EXPECT_TRUE(tab->GetPage(0)->IsVisible(TRUE));
  EXPECT_FALSE(tab->GetPage(1)->IsVisible(TRUE));
  EXPECT_EQ(tab->GetPage(3), nullptr);
  RECT page0 = tab->GetPage(0)->GetWindowRect();
  EXPECT_EQ(page0.right - page0.left, 300);
  EXPECT_EQ(page0.bottom - page0.top, 200);

  std::vector<std::pair<int, int>> changed;
  bool veto = false;
  // The changing event comes before the switch and can stop it through bCancel. The handler holds
  // "veto" by reference, so the test turns the refusal on and off between calls.
  tab->SubscribeEvent(EventTabSelChanging::EventID, [&](EventArgs* e) {
    static_cast<EventTabSelChanging*>(e)->bCancel = veto;
    return false;
  });
  tab->SubscribeEvent(EventTabSelChanged::EventID, [&](EventArgs* e) {
    auto* c = static_cast<EventTabSelChanged*>(e);
    changed.emplace_back(c->uOldSel, c->uNewSel);
    return false;
  });
  // Choosing the current page or an index outside 0 to 2 returns FALSE and raises no changed
  // event.
  EXPECT_FALSE(tab->SetCurSel(0));
  EXPECT_FALSE(tab->SetCurSel(3));
  EXPECT_FALSE(tab->SetCurSel(-1));
  EXPECT_TRUE(changed.empty());
  EXPECT_TRUE(tab->SetCurSel(2));
  EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{0, 2}}));
  EXPECT_FALSE(tab->GetPage(0)->IsVisible(TRUE));
  EXPECT_TRUE(tab->GetPage(2)->IsVisible(TRUE));
  veto = true;
  EXPECT_FALSE(tab->SetCurSel(1));
  // After a veto the selection is as before and the changed event is not sent, so the list still
  // holds only the move from 0 to 2.
  EXPECT_EQ(tab->GetCurSel(), 2);
  EXPECT_EQ(changed.size(), 1u);
  veto = false;
  // A page inserted before the current one keeps the same page shown.
  STabPage* shown = tab->GetPage(2);
  // The new page takes index 0 and the call returns that index. The selected page slides from 2 to
  // 3, so a caller that stored an index must read it again after an insertion; the pointer still
  // names the same page.
  EXPECT_EQ(tab->InsertItemXml(SStringW(L"<page name='new'/>"), 0), 0);
  EXPECT_EQ(tab->GetCurSel(), 3);
  EXPECT_EQ(tab->GetPage(3), shown);
  EXPECT_FALSE(tab->GetPage(0)->IsVisible(TRUE));
  // Both failures give -1: XML that cannot be parsed, and well-formed XML whose element is not a
  // page.
  EXPECT_EQ(tab->InsertItemXml(SStringW(L"<page"), 0), -1);
  EXPECT_EQ(tab->InsertItemXml(SStringW(L"<button/>"), 0), -1);
}

// A host window that records what the caption sends it.
struct RecordedMessage {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
// A window procedure gets no pointer to the test, so the list is reached through this global. Null
// means nothing is recorded.
std::vector<RecordedMessage>* g_recorded = nullptr;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // These two messages are stored and go no further. Passed on to DefWindowProcW, a move command
  // could start a real move loop and hold up the test.
  if (g_recorded && (msg == WM_SYSCOMMAND || msg == WM_LBUTTONUP)) {
    g_recorded->push_back({msg, wParam, lParam});
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Supplies the HWND that the caption asks its host for. The handle is borrowed: the test creates
// it and destroys it after the host has gone.
class CaptionHost : public SwndTestHost {
 public:
  CaptionHost(HWND hwnd) : SwndTestHost(400, 300), hwnd_(hwnd) {}
  HWND GetHostHwnd() override { return hwnd_; }

 private:
  HWND hwnd_;
};

TEST_F(ControlsTest, CaptionSendsMoveThenTheReleaseAndMaximisesOnDoubleClick) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &RecordingProc;
  wc.lpszClassName = L"CaptionHostTest";
  RegisterClassW(&wc);
  // The popup style has neither a sizing frame nor a maximise box, which the first double click
  // below relies on.
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  std::vector<RecordedMessage> seen;
  g_recorded = &seen;
  auto* capHost = new CaptionHost(hwnd);
  capHost->CreateChildrenFromString(SStringW(L"<caption pos='0,0,400,30'/>"));
  // The caption has to be laid out before input is sent, because the host finds it by the point
  // (50, 12) within its 400 by 30 area.
  capHost->ApplyLayout();

  capHost->DispatchFrameMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(50, 12));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].msg, static_cast<UINT>(WM_SYSCOMMAND));
  // 0xF012 is SC_MOVE, 0xF010, with the hit code HTCAPTION, 2, in its low bits. The release that
  // follows repeats the point and the button flag of the press.
  EXPECT_EQ(seen[0].wParam, 0xF012u);
  EXPECT_EQ(seen[1].msg, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(seen[1].wParam, static_cast<WPARAM>(MK_LBUTTON));
  EXPECT_EQ(seen[1].lParam, At(50, 12));

  // Double clicks need both a sizing frame and a maximise box.
  seen.clear();
  capHost->DispatchFrameMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(50, 12));
  EXPECT_TRUE(seen.empty());
  SetWindowLongW(hwnd, GWL_STYLE, WS_POPUP | WS_THICKFRAME | WS_MAXIMIZEBOX);
  capHost->DispatchFrameMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(50, 12));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].wParam, 0xF032u);
  // The caption judges by the window's style: with WS_MAXIMIZE set the same double click asks for
  // SC_RESTORE, 0xF120 plus 2, instead of SC_MAXIMIZE, 0xF030 plus 2.
  SetWindowLongW(hwnd, GWL_STYLE, WS_POPUP | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MAXIMIZE);
  seen.clear();
  capHost->DispatchFrameMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(50, 12));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].wParam, 0xF122u);
  // A maximised host is not moved by dragging.
  seen.clear();
  capHost->DispatchFrameMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(50, 12));
  capHost->DispatchFrameMessage(WM_MOUSEMOVE, MK_LBUTTON, At(90, 40));
  capHost->DispatchFrameMessage(WM_LBUTTONUP, 0, At(90, 40));
  EXPECT_TRUE(seen.empty());

  // Recording must stop before "seen" goes out of scope and before DestroyWindow, which sends the
  // procedure more messages.
  g_recorded = nullptr;
  capHost->SendSwndMessage(SWM_DESTROY);
  capHost->Release();
  DestroyWindow(hwnd);
}

}  // namespace
