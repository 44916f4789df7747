// The rich edit and edit on the headless test host: creation against the
// engine helper, insets, limits, number filtering, key routing, the change
// notice, the default formats and the context menu's greying.
#include <string>

#include "support/oriel/OrielAppTest.h"
#include "support/oriel/SwndTestHost.h"
#include "control/SEdit.h"
#include "control/SWin32Menu.h"
#include "core/SLog.h"
#include "core/STextServiceHelper.h"
#include "res.mgr/SFontPool.h"
#include "win32/menus.h"

namespace {

// Drives edit and rich edit controls inside a 400 x 200 host that needs no display, and checks
// their text, insets, formats and notices. A test builds its controls from layout XML with Make,
// which also lays them out, and then acts on them by direct calls, by messages to the control, or
// by frame messages that the host routes to the focused one. Typed characters and program-set text
// are kept apart, because limits and filters treat them differently. The simulated missing engine
// is shared state and is switched back after each test.
class RichEditTest : public OrielAppTest {
 protected:
  // The base fixture comes first, since the host and its controls need the application; TearDown
  // goes in the opposite order.
  void SetUp() override {
    OrielAppTest::SetUp();
    host = new SwndTestHost(400, 200);
  }
  void TearDown() override {
    // Reset first, as the helper is a singleton and a test that switched the engine off would
    // otherwise break the ones after it.
    STextServiceHelper::getSingleton().SimulateMissingService(false);
    // The destroy message goes out while the host is still referenced; only then is the reference
    // dropped.
    host->SendSwndMessage(SWM_DESTROY);
    host->Release();
    OrielAppTest::TearDown();
  }
  // Returns the window named "e", or null when it was not created. The cast is unchecked, so T
  // must fit the element; the XML may hold further siblings, which the test finds by their own
  // names.
  template <class T = SEdit>
  T* Make(const wchar_t* xml) {
    host->CreateChildrenFromString(xml);
    host->ApplyLayout();
    return static_cast<T*>(host->FindDescendantByName(L"e"));
  }
  // Sends the characters straight to the control, past the host's routing, so no focus is needed.
  // Unlike SetText, this input is subject to the length limit, the number filter and the read-only
  // state.
  void Type(SRichEdit* e, const std::wstring& text) {
    for (wchar_t ch : text) e->SendSwndMessage(WM_CHAR, ch, 1);
  }
  SwndTestHost* host = nullptr;
};

TEST_F(RichEditTest, BothClassesAreRegisteredAndAnEditStartsPlainSelectingAllOnFocus) {
  SEdit* e = Make(L"<edit name='e' pos='0,0,200,32'/>");
  ASSERT_NE(e, nullptr);
  // An edit also answers to the class name of its base, so code that looks for a rich edit accepts
  // it.
  EXPECT_TRUE(e->IsClass(L"richedit"));
  EXPECT_FALSE(e->IsRichText());
  EXPECT_TRUE(e->GetOptions() & SRichEdit::kOptAutoSel);
  EXPECT_EQ(e->GetCueColor(), 0xFFCCCCCCu);
  host->CreateChildrenFromString(L"<richedit name='r' pos='0,40,200,72'/>");
  auto* r = static_cast<SRichEdit*>(host->FindDescendantByName(L"r"));
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->IsRichText());
  EXPECT_FALSE(r->GetOptions() & SRichEdit::kOptAutoSel);
  EXPECT_EQ(r->GetMaxLength(), 0x7fffu);
}

TEST_F(RichEditTest, WithoutTheEngineTheWindowLeavesTheTree) {
  // Must be set before Make, because the engine is asked for while the control is being created.
  STextServiceHelper::getSingleton().SimulateMissingService(true);
  EXPECT_EQ(Make(L"<edit name='e' pos='0,0,200,32'/>"), nullptr);
  // Checked besides the null lookup: the failed window must be gone from the child list, not
  // merely without a name.
  EXPECT_EQ(host->GetChildrenCount(), 0);
}

TEST_F(RichEditTest, XmlTextAndSetTextReachTheEngine) {
  SEdit* e = Make(L"<edit name='e' pos='0,0,200,32'>录音 abc</edit>");
  EXPECT_EQ(e->GetText(), SStringW(L"录音 abc"));
  e->SetText(L"第二");
  EXPECT_EQ(e->GetText(), SStringW(L"第二"));
  // An empty range at 2 puts the caret behind both characters, so the typed letter is appended.
  e->SelectRange(2, 2);
  Type(e, L"x");
  EXPECT_EQ(e->GetText(), SStringW(L"第二x"));
}

// A single plain line is centred whatever its padding; more lines use it.
TEST_F(RichEditTest, SingleLineInsetsCentreOneLineMultiLineUsesThePadding) {
  SEdit* a = Make(L"<edit name='e' pos='0,0,200,32' padding='2,2,2,2'/>");
  // The line height depends on the installed font, so the expected inset is computed from it
  // rather than fixed.
  const int lh = a->GetLineHeight();
  ASSERT_GT(lh, 0);
  EXPECT_EQ(a->GetInsetPixels().top, (32 - lh) / 2);
  EXPECT_EQ(a->GetInsetPixels().bottom, (32 - lh) / 2);
  // Centring concerns top and bottom only; the left side keeps its padding of 2.
  EXPECT_EQ(a->GetInsetPixels().left, 2);
  host->CreateChildrenFromString(
      L"<edit name='b' pos='0,40,200,72' padding='4,9,4,9'/>"
      L"<edit name='c' pos='0,80,200,112' padding='4,3,4,5' multiLines='1'/>"
      L"<edit name='d' pos='0,120,200,152' padding='4,3,4,5' rich='1'/>");
  host->ApplyLayout();
  auto inset = [&](const wchar_t* n) { return static_cast<SEdit*>(host->FindDescendantByName(n))->GetInsetPixels(); };
  EXPECT_EQ(inset(L"b").top, (32 - lh) / 2) << "the padding does not move a single plain line";
  EXPECT_EQ(inset(L"c").top, 3);
  EXPECT_EQ(inset(L"c").bottom, 5);
  EXPECT_EQ(inset(L"d").top, 3) << "rich text uses the padding";
}

// The case as a layout meets it: a 32 px field with an 18 px line.
TEST_F(RichEditTest, AThirtyTwoPixelFieldWithAnEighteenPixelLineHasSevenPixelInsets) {
  SEdit* found = nullptr;
  // Searches for a size because fonts differ between machines. Each try has its own name, s8 to
  // s24, so that the lookup cannot return an earlier field.
  for (int size = 8; size <= 24 && !found; ++size) {
    const std::wstring xml = L"<edit name='s" + std::to_wstring(size) +
                             L"' pos='0,0,200,32' padding='1,1,1,1' "
                             L"font='size:" +
                             std::to_wstring(size) + L"'/>";
    host->CreateChildrenFromString(xml.c_str());
    host->ApplyLayout();
    auto* e = static_cast<SEdit*>(host->FindDescendantByName((L"s" + std::to_wstring(size)).c_str()));
    if (e && e->GetLineHeight() == 18) found = e;
  }
  ASSERT_NE(found, nullptr) << "no font size gives an 18 px line";
  // (32 - 18) / 2 = 7, which the padding of 1 could not give.
  EXPECT_EQ(found->GetInsetPixels().top, 7);
  EXPECT_EQ(found->GetInsetPixels().bottom, 7);
}

TEST_F(RichEditTest, MaxLengthZeroMeans32767AndLongerProgramTextRaisesIt) {
  SEdit* e = Make(L"<edit name='e' pos='0,0,200,32' maxBuf='2'/>");
  EXPECT_EQ(e->GetMaxLength(), 2u);
  Type(e, L"123");
  EXPECT_EQ(e->GetText(), SStringW(L"12")) << "typing stops at the limit";
  // Program text is not cut at the limit of 2; its five characters lift the limit to 5.
  EXPECT_EQ(e->SendSwndMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"12345")), 1);
  EXPECT_EQ(e->GetMaxLength(), 5u);
  EXPECT_EQ(e->GetText(), SStringW(L"12345"));
  // Zero does not mean "no text allowed" but restores the default limit.
  EXPECT_EQ(e->SendSwndMessage(EM_EXLIMITTEXT, 0, 0), 1);
  EXPECT_EQ(e->GetMaxLength(), 32767u);
}

// Focus selects the whole text, however long: an end of 0xFFFF would stop
// short of a text past 65535 characters.
TEST_F(RichEditTest, FocusSelectsAllOfATextLongerThan65535) {
  SEdit* e = Make(L"<edit name='e' pos='0,0,200,32'/>");
  const std::wstring text(70000, L'x');
  e->SetText(text.c_str());
  // Clears the selection, so that whatever is selected afterwards comes from gaining the focus.
  e->SelectRange(0, 0);
  e->SetFocus();
  // Starting values that differ from the expected ones, so a message that writes nothing fails the
  // test. The ends are read through pointers because the packed return value has only 16 bits for
  // each.
  DWORD start = 1, end = 0;
  e->SendSwndMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 70000u);
}

TEST_F(RichEditTest, ANumberFieldDropsLettersButTakesSignsAndProgramText) {
  SEdit* e = Make(L"<edit name='e' pos='0,0,200,32' number='1'/>");
  // Characters are judged one by one: "a" and "b" go, while "1", "-", ".", "," and "2" stay. The
  // position of the sign does not matter, so the result need not be a valid number.
  Type(e, L"1a-.,b2");
  EXPECT_EQ(e->GetText(), SStringW(L"1-.,2"));
  e->SetText(L"abc");
  EXPECT_EQ(e->GetText(), SStringW(L"abc")) << "the program's own text is not filtered";
}

// The notice arrives inside the change; a handler that rewrites the field
// gets exactly one more notice for its own change and the field keeps it.
TEST_F(RichEditTest, AHandlerRewritingTheFieldInsideItsChangeNoticeEndsWithItsText) {
  SEdit* e = Make(L"<edit name='e' pos='0,0,200,32' notifyChange='1'/>");
  int notices = 0;
  e->SubscribeEvent(EventRENotify::EventID, [&](EventArgs* a) {
    auto* n = static_cast<EventRENotify*>(a);
    // Other notices come through the same event and must not be counted.
    if (n->iNotify != EN_CHANGE) return false;
    ++notices;
    // The comparison ends the recursion. Typing "5" sends notice one, SetText sends notice two
    // from inside it, and there the text is already "01", so nothing more is set.
    if (e->GetText() != SStringW(L"01")) e->SetText(L"01");
    return true;
  });
  Type(e, L"5");
  EXPECT_EQ(e->GetText(), SStringW(L"01"));
  EXPECT_EQ(notices, 2);
  e->SendSwndMessage(EM_SETREADONLY, 1);
  Type(e, L"7");
  EXPECT_EQ(notices, 2) << "refused input sends no notice";
}

TEST_F(RichEditTest, ReturnOfASingleLineGoesOnToTheHostAndAMultiLineTakesIt) {
  SEdit* e = Make(
      L"<edit name='e' pos='0,0,200,32'/>"
      L"<edit name='m' pos='0,40,200,120' multiLines='1' wantReturn='1'/>");
  // Frame messages go to the focused control, so the focus decides which field sees the keys
  // below.
  e->SetFocus();
  host->DispatchFrameMessage(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(host->WasHandled()) << "Return reaches the host for the default button";
  host->DispatchFrameMessage(WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_TRUE(host->WasHandled());

  int seen = 0;
  // Subscribed only after the first Left key, so the count starts with the next one. The same key
  // that was handled before is now cancelled and has to come out unhandled.
  e->SubscribeEvent(EventKeyDown::EventID, [&](EventArgs* a) {
    ++seen;
    static_cast<EventKeyDown*>(a)->bCancel = true;
    return true;
  });
  host->DispatchFrameMessage(WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(seen, 1);
  EXPECT_FALSE(host->WasHandled()) << "a cancelled key is left to the host";

  auto* m = static_cast<SEdit*>(host->FindDescendantByName(L"m"));
  m->SetFocus();
  m->SetText(L"ab");
  m->SelectRange(1, 1);
  // A real key press gives both messages. The caret stands between "a" and "b", and the line break
  // goes in there as two characters, "\r\n".
  host->DispatchFrameMessage(WM_KEYDOWN, VK_RETURN, 0);
  host->DispatchFrameMessage(WM_CHAR, L'\r', 0);
  EXPECT_TRUE(host->WasHandled());
  EXPECT_EQ(m->GetText(), SStringW(L"a\r\nb"));
}

TEST_F(RichEditTest, OnlyACharFormat2CanBeTheDefaultFormat) {
  SEdit* e = Make(L"<edit name='e' pos='0,0,200,32'/>");
  auto* log = new CapturingLog;
  app->SetLogger(log);
  CHARFORMATW small{};
  // The size field is what tells the two structures apart, so the short one is recognised by it
  // and refused. A wParam of 0 addresses the default format, not the selection.
  small.cbSize = sizeof small;
  EXPECT_EQ(e->SendSwndMessage(EM_SETCHARFORMAT, 0, reinterpret_cast<LPARAM>(&small)), 0);
  EXPECT_NE(log->lines.find("set default char format failed! only CHARFORMAT2W can be set for default char format"
                            " | ORIEL::SRichEdit::OnSetCharFormat"),
            std::string::npos)
      << log->lines;
  CHARFORMAT2W full{};
  full.cbSize = sizeof full;
  full.dwMask = CFM_COLOR;
  full.crTextColor = RGB(200, 0, 0);
  EXPECT_EQ(e->SendSwndMessage(EM_SETCHARFORMAT, 0, reinterpret_cast<LPARAM>(&full)), 1);
  // The setter returns the colour it replaces, which is used here to read back what the message
  // stored.
  EXPECT_EQ(e->SetDefaultCharColor(0xFF00FF00), RGB(200, 0, 0)) << "the default format took the colour";
  // The application lets go of the logger before the test drops its own reference.
  app->SetLogger(nullptr);
  log->Release();
}

// An edit whose chain names no font writes in the framework's default font
// at its scale, as the host paints every other window's text: at 150 and
// 200 % its line is as high as that font's, not the 100 % one's.
TEST_F(RichEditTest, WithNoFontInItsChainTheEditTakesTheDefaultFontAtItsScale) {
  SEdit* e = Make(L"<edit name='e' pos='0,0,300,60'/>");
  ASSERT_NE(e, nullptr);
  // Measures one letter with a font on an empty render target, which is enough for a line height.
  // The earlier font is selected back before the target is released, so the target does not go
  // away holding the measured one.
  auto lineOf = [](IFont* font) {
    IRenderTarget* rt = nullptr;
    SApplication::getSingleton().GetRenderFactory()->CreateRenderTarget(&rt, 0, 0);
    IRenderObj* old = nullptr;
    rt->SelectObject(font, &old);
    SIZE sz{};
    rt->MeasureText(L"A", 1, &sz);
    rt->SelectObject(old, nullptr);
    rt->Release();
    return static_cast<int>(sz.cy);
  };
  const int at100 = e->GetLineHeight();
  for (int scale : {150, 200}) {
    e->SendSwndMessage(SWM_UPDATESCALE, scale);
    IFont* def = SFontPool::getSingleton().GetFontByDescription(SStringW(), scale);
    EXPECT_EQ(e->GetLineHeight(), lineOf(def)) << "at " << scale << " %";
    // Guards against both sides of the comparison above staying unscaled. The ten points leave
    // room for rounding: at 150 % the line must be at least 1.4 times the 100 % one.
    EXPECT_GE(e->GetLineHeight() * 100, at100 * (scale - 10)) << "at " << scale << " %";
  }
  // A font of its own, or of a parent, still wins.
  host->CreateChildrenFromString(
      L"<window pos='0,70,300,130' font='size:30'><edit name='f' pos='0,0,300,60'/></window>");
  host->ApplyLayout();
  auto* f = static_cast<SEdit*>(host->FindDescendantByName(L"f"));
  ASSERT_NE(f, nullptr);
  // Measured at 100 because the scale messages above went to "e" alone; this field takes size 30
  // from its parent window.
  EXPECT_EQ(f->GetLineHeight(), lineOf(SFontPool::getSingleton().GetFontByDescription(SStringW(L"size:30"), 100)));
}

TEST_F(RichEditTest, AlignmentBitsAreOnlyAdded) {
  SEdit* e = Make(L"<edit name='e' pos='0,0,200,32' align='center'/>");
  EXPECT_EQ(e->GetDefaultAlignment(), PFA_CENTER);
  // Left alignment has no bit of its own, so adding it to the centre bit changes nothing.
  e->ApplyAttribute(SStringW(L"align"), SStringW(L"left"), FALSE);
  EXPECT_EQ(e->GetDefaultAlignment(), PFA_CENTER);
  EXPECT_TRUE(e->GetEditStyle() & ES_CENTER);
}

TEST_F(RichEditTest, TheContextMenuGreysWhatCannotBeDone) {
  // The menu definition comes from the system resources, so without this load there would be
  // nothing to build the menu from.
  ASSERT_EQ(app->LoadSystemResources(BundleProvider()), 0);
  SEdit* e = Make(L"<edit name='e' pos='0,0,200,32'/>");
  // Gives one character per command id, 1 to 5: cut, copy, paste, delete and select all, with "g"
  // for a grey one. The menu is built anew at each call, so it shows the state of that moment.
  auto states = [&] {
    SWin32Menu menu;
    EXPECT_TRUE(e->BuildContextMenu(menu));
    std::string grey;
    for (UINT id = 1; id <= 5; ++id) grey += (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) ? 'g' : '-';
    return grey;
  };
  // The clipboard is shared and may hold text from earlier, which would enable paste.
  OpenClipboard(nullptr);
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(states(), "ggggg") << "empty text, no selection, nothing to paste";
  e->SetText(L"abc");
  e->SelectRange(0, 2);
  // With "ab" selected only paste stays grey; the copy that follows fills the clipboard and
  // enables it too.
  EXPECT_EQ(states(), "--g--");
  e->SendSwndMessage(WM_COPY);
  EXPECT_EQ(states(), "-----");
  e->SendSwndMessage(EM_SETREADONLY, 1);
  EXPECT_EQ(states(), "g-gg-") << "read-only greys cut, paste and delete";
}

}  // namespace
