// The spin button's steps and wrap, its buddy both ways and what it draws,
// on a headless host fed the container's mouse messages.
#include "support/oriel/OrielAppTest.h"
#include "support/oriel/SwndTestHost.h"
#include "control/SSpinButtonCtrl.h"
#include "slider_test_skins.h"

namespace {

// The notice a text field raises on every change of its text.
class TextNotify : public TplEventArgs<TextNotify> {
  // The notice carries the id the spin button declares as kBuddyNotifyEvent. That shared id is the
  // link between a field and its button, so the id has to come from SSpinButtonCtrl and not be a
  // number of the test's own.
  ORIEL_EVENT(TextNotify, SSpinButtonCtrl::kBuddyNotifyEvent, L"on_text_notify")
};

// A window with a text that raises the notice when the user "types".
class TextField : public SWindow {
  SOBJ_CLASS(TextField, SWindow, L"textfield", kObjWindow)
 public:
  static LPCWSTR BaseClassName() { return L"window"; }
  // The notice is declared in the field's own event set at construction, before any spin button
  // can take the field as its buddy.
  TextField() { GetEventSet()->AddEvent(TextNotify::EventID, TextNotify::EventName()); }
  // The text is stored first and the notice raised second, so a handler that reads the field back
  // sees the new text. The event lives on the stack, so its pointer is good only during the call.
  void Type(const wchar_t* text) {
    SetText(SStringW(text));
    TextNotify e(this);
    RaiseEvent(&e);
  }
};

class SpinButtonTest : public OrielAppTest {
 protected:
  void SetUp() override {
    OrielAppTest::SetUp();
    // Registered before any layout is read: a class the application does not know leaves no window
    // behind, and Field() would then find nothing.
    app->RegisterClass<TextField>();
    skins = new BlockSkinPool;
    // Both halves get the same four state colours, so a pixel tells the state and its position
    // tells the half. The pointers are borrowed: the pool holds the reference, and they last until
    // skins is deleted.
    up = skins->Add(L"t_up", SIZE{16, 10}, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF808080});
    down = skins->Add(L"t_down", SIZE{16, 10}, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF808080});
    host = new SwndTestHost(200, 60);
  }
  // Message 2 is WM_DESTROY, sent while the host is still held. The skin pool goes after the host,
  // because the buttons in the host's tree were given its skins.
  void TearDown() override {
    host->SendSwndMessage(2);
    host->Release();
    delete skins;
    OrielAppTest::TearDown();
  }
  // The field stands before the button in the XML, so it exists when buddy='field' is resolved,
  // and the button is the last window created, which is the one the call returns. attrs is pasted
  // into the element and may add any further attribute.
  SSpinButtonCtrl* Make(const wchar_t* attrs, bool withBuddy = true) {
    SStringW xml;
    xml.Format(L"%ls<spinButton pos='100,0,116,20' buddy='field' upskin='t_up' downSkin='t_down' %ls/>",
               withBuddy ? L"<textfield name='field' pos='0,0,90,20'/>" : L"", attrs);
    auto* spin = static_cast<SSpinButtonCtrl*>(host->CreateChildrenFromString(xml));
    host->Paint();
    // Subscribed after creation, so the call that creation itself raises is not recorded and
    // notices starts empty. A test that needs that first call has to build the button by hand.
    spin->SubscribeEvent(EventSpinValue2String::EventID, [this](EventArgs* e) {
      auto* s = static_cast<EventSpinValue2String*>(e);
      notices.push_back({s->bInit != 0, s->nValue});
      // An empty replacement leaves the event's text alone, and the buddy then shows the plain
      // number.
      if (!replacement.IsEmpty()) s->strValue = replacement;
      return true;
    });
    return spin;
  }
  // Found by name, so a test that calls Make repeatedly must delete the old field first. FieldText
  // dereferences the result and needs a Make with a buddy.
  TextField* Field() { return static_cast<TextField*>(host->FindDescendantByName(L"field")); }
  std::string FieldText() { return XmlUtf8(Field()->GetText()).c_str(); }
  // A whole click in host coordinates. The value steps on the button-down message; the move before
  // it puts the pointer on the half, and the release ends the hold.
  void Click(int x, int y) {
    host->DispatchFrameMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    host->DispatchFrameMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    host->DispatchFrameMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  // The button spans y 0 to 20, so 4 lies in its upper half and 15 in its lower one.
  static constexpr int kUpY = 4, kDownY = 15;

  BlockSkinPool* skins = nullptr;
  BlockSkin* up = nullptr;
  BlockSkin* down = nullptr;
  SwndTestHost* host = nullptr;
  // One entry per event in order: whether it was the creation call, and the value it carried.
  std::vector<std::pair<bool, int>> notices;
  SStringW replacement;
};

TEST_F(SpinButtonTest, StepsWrapOrStopAtTheEnds) {
  struct Case {
    const wchar_t* attrs;
    int start, y, expected;
  };
  // Without attributes the range is 0 to 100 and wraps: 100 up gives 0. With circle='0' the value
  // stays at the end it reached. A wrap lands on the other end and carries no excess: -18 - 7 =
  // -25 is below -20, so the result is 100. The step may be written in hex.
  const Case cases[] = {
      {L"", 100, kUpY, 0},
      {L"", 0, kDownY, 100},
      {L"circle='0'", 100, kUpY, 100},
      {L"circle='0'", 0, kDownY, 0},
      {L"step='7'", 10, kUpY, 17},
      {L"step='7'", 10, kDownY, 3},
      {L"step='0x7' min='-20'", -18, kDownY, 100},
  };
  for (const Case& c : cases) {
    SSpinButtonCtrl* spin = Make(c.attrs);
    spin->SetValue(c.start);
    Click(108, c.y);
    EXPECT_EQ(spin->GetValue(), c.expected) << XmlUtf8(c.attrs).c_str() << " from " << c.start;
    EXPECT_EQ(FieldText(), std::to_string(c.expected));
    // Both windows go, so that the next case's buddy name can only find its own field.
    host->DeleteChild(spin);
    host->DeleteChild(Field());
  }
}

TEST_F(SpinButtonTest, TheBuddyShowsTheValueOrTheSubscribersText) {
  SSpinButtonCtrl* spin = Make(L"value='12'");
  EXPECT_EQ(FieldText(), "12");
  replacement = L"twelve and one";
  Click(108, kUpY);
  EXPECT_EQ(spin->GetValue(), 13);
  EXPECT_EQ(FieldText(), "twelve and one");
  // A step by click is marked false, as not being the creation call, and already carries the new
  // value 13 although the field shows other words.
  EXPECT_EQ(notices.back(), (std::pair<bool, int>{false, 13}));
  // Narrowing the range pulls the current 13 down to 10 at once, whereas SetValue below stores
  // what it is given.
  spin->SetRange(0, 10);
  EXPECT_EQ(spin->GetValue(), 10);
  spin->SetValue(500);  // not clamped
  EXPECT_EQ(spin->GetValue(), 500);
  EXPECT_EQ(spin->GetBuddy(), Field());
}

// Built by hand instead of through Make, because the subscription has to be in place before
// LoadXmlNode raises the first event.
TEST_F(SpinButtonTest, CreationTellsSubscribersItIsTheFirstCall) {
  host->CreateChildrenFromString(L"<textfield name='field' pos='0,0,90,20'/>");
  auto* spin = new SSpinButtonCtrl;
  std::vector<std::pair<bool, int>> seen;
  spin->SubscribeEvent(EventSpinValue2String::EventID, [&seen](EventArgs* e) {
    auto* s = static_cast<EventSpinValue2String*>(e);
    seen.push_back({s->bInit != 0, s->nValue});
    return true;
  });
  // Attached before its XML is loaded, so that the field is already a sibling when the buddy is
  // looked up by name.
  host->AttachChild(spin);
  SXmlDoc doc;
  ASSERT_TRUE(doc.load_string("<spinButton buddy='field' value='3'/>"));
  ASSERT_TRUE(spin->LoadXmlNode(doc.first_child()));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (std::pair<bool, int>{true, 3}));
  EXPECT_EQ(FieldText(), "3");
  spin->SetValue(4);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], (std::pair<bool, int>{false, 4}));
  EXPECT_EQ(FieldText(), "4");
}

TEST_F(SpinButtonTest, TypedTextIsTakenOnlyAsAWholeNumberInRange) {
  struct Case {
    const wchar_t* typed;
    int expected;
  };
  // The range is -10 to 100 and the value starts at 20, so 20 as a result means the text was
  // refused. No case may therefore type 20 itself. 250 is out of range, the long row of nines does
  // not fit an int, and blanks, hex and trailing letters are refused too.
  const Case cases[] = {{L"42", 42},    {L"-5", -5},  {L"+7", 7},   {L"250", 20},
                        {L"42abc", 20}, {L"abc", 20}, {L"", 20},    {L"0x10", 20},
                        {L" 5", 20},    {L"-", 20},   {L"4 2", 20}, {L"99999999999999999999", 20}};
  for (const Case& c : cases) {
    SSpinButtonCtrl* spin = Make(L"min='-10' value='20'");
    notices.clear();
    // A text the subscriber would put in the field, so that a write back while typing would show
    // up as "rewritten".
    replacement = L"rewritten";
    Field()->Type(c.typed);
    EXPECT_EQ(spin->GetValue(), c.expected) << XmlUtf8(c.typed).c_str();
    EXPECT_EQ(FieldText(), XmlUtf8(c.typed).c_str());  // never rewritten while typing
    // Accepted text raises exactly one event, refused text none.
    EXPECT_EQ(notices.size(), c.expected == 20 ? 0u : 1u) << XmlUtf8(c.typed).c_str();
    replacement.Empty();
    host->DeleteChild(spin);
    host->DeleteChild(Field());
  }
}

// The button still names 'field' as its buddy, but no such window exists. The value steps from 5
// to 4 all the same, and no event is raised for it.
TEST_F(SpinButtonTest, WithoutABuddyStepsAreSilent) {
  SSpinButtonCtrl* spin = Make(L"value='5'", false);
  Click(108, kDownY);
  EXPECT_EQ(spin->GetValue(), 4);
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(spin->GetBuddy(), nullptr);
}

TEST_F(SpinButtonTest, HeldTicksStepOnlyWhileThePointerIsOnTheControl) {
  SSpinButtonCtrl* spin = Make(L"value='5'");
  host->DispatchFrameMessage(WM_MOUSEMOVE, 0, MAKELPARAM(108, kUpY));
  host->DispatchFrameMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(108, kUpY));
  EXPECT_EQ(spin->GetValue(), 6);
  // The timer message is sent by hand, so the test needs no waiting: the press made 5 into 6, and
  // two ticks make it 8.
  spin->SendSwndMessage(WM_TIMER, SSpinButtonCtrl::kTimerRepeat);
  spin->SendSwndMessage(WM_TIMER, SSpinButtonCtrl::kTimerRepeat);
  EXPECT_EQ(spin->GetValue(), 8);
  host->DispatchFrameMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 40));
  EXPECT_EQ(spin->GetAction(), -1);
  spin->SendSwndMessage(WM_TIMER, SSpinButtonCtrl::kTimerRepeat);
  EXPECT_EQ(spin->GetValue(), 8);
  // The half under the pointer decides the direction, not the half that was pressed: the hold
  // began on the upper one, yet the tick here goes down from 8 to 7.
  host->DispatchFrameMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(108, kDownY));
  spin->SendSwndMessage(WM_TIMER, SSpinButtonCtrl::kTimerRepeat);
  EXPECT_EQ(spin->GetValue(), 7);
  host->DispatchFrameMessage(WM_LBUTTONUP, 0, MAKELPARAM(108, kDownY));
}

TEST_F(SpinButtonTest, DrawsThePressedHalfPressedAndTheOtherHot) {
  Make(L"value='5'");
  host->DispatchFrameMessage(WM_MOUSEMOVE, 0, MAKELPARAM(108, kUpY));
  host->DispatchFrameMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(108, kUpY));
  // Emptied so that back() below can only come from the next paint.
  up->drawn.clear();
  down->drawn.clear();
  host->Paint();
  ASSERT_FALSE(up->drawn.empty());
  ASSERT_FALSE(down->drawn.empty());
  EXPECT_EQ(up->drawn.back(), 2);
  EXPECT_EQ(down->drawn.back(), 1);
  // Skin colours are COLORREFs with red in the lowest byte, while the pixel reads with blue there.
  // State 2's 0xFFFF0000 is thus the blue that comes back as 0xFF0000FF; green reads the same both
  // ways.
  EXPECT_EQ(Pixel(host->Target(), 108, kUpY), 0xFF0000FFu);    // state 2 colour
  EXPECT_EQ(Pixel(host->Target(), 108, kDownY), 0xFF00FF00u);  // state 1 colour
  host->DispatchFrameMessage(WM_LBUTTONUP, 0, MAKELPARAM(108, kUpY));
  host->DispatchFrameMessage(WM_MOUSEMOVE, 0, MAKELPARAM(150, 40));
  host->Paint();
  EXPECT_EQ(up->drawn.back(), 0);
  EXPECT_EQ(down->drawn.back(), 0);
}

TEST(SpinParse, StrictIntegers) {
  int v = 0;
  EXPECT_TRUE(SSpinButtonCtrl::ParseStrictInt(SStringW(L"-2147483648"), v));
  // Written as a subtraction because 2147483648 does not fit an int, so the minimum cannot be
  // spelt as one negated int literal. The same digits without the sign are one past the maximum
  // and are refused.
  EXPECT_EQ(v, -2147483647 - 1);
  EXPECT_FALSE(SSpinButtonCtrl::ParseStrictInt(SStringW(L"2147483648"), v));
  EXPECT_FALSE(SSpinButtonCtrl::ParseStrictInt(SStringW(L"+"), v));
}

}  // namespace
