// The combo boxes headless: the list built from "listStyle" and "items",
// the selection rules and their events, keys and the wheel on the closed
// combo, the drop-down's height and the drop button's rectangle.
#include <map>
#include <set>
#include <string>

#include "support/oriel/OrielAppTest.h"
#include "support/oriel/SwndTestHost.h"
#include "control/SComboBox.h"
#include "control/SAdapterBase.h"
#include "control/SComboEdit.h"
#include "slider_test_skins.h"

namespace {

// Fixture for tests that build combos in a headless 300 by 300 host. Make() fills `events` afresh
// for each combo, and a test then drives the combo and compares the list. Earlier combos stay
// subscribed until they are destroyed, so changing one of them after a later Make() would still
// append here.
class ComboTest : public OrielAppTest {
 protected:
  void SetUp() override {
    OrielAppTest::SetUp();
    ASSERT_EQ(app->LoadSystemResources(BundleProvider()) & 1, 0);
    host = new SwndTestHost(300, 300);
  }
  // The host and its windows go while the application still exists, so the base class tears down
  // last.
  void TearDown() override {
    host->SendSwndMessage(SWM_DESTROY);
    host->Release();
    OrielAppTest::TearDown();
  }
  // Creates the combo from XML and records its selection events.
  template <class T = SComboBox>
  T* Make(const wchar_t* xml) {
    // Both records are emptied first, so what is found below belongs to this combo alone, even
    // when a test makes several in one host.
    events.clear();
    host->delivered.clear();
    // The cast gives null when the XML yields nothing or a window of another class, which is why
    // callers assert on the result. The layout pass must follow before a test reads rectangles.
    auto* combo = dynamic_cast<T*>(host->CreateChildrenFromString(xml));
    host->ApplyLayout();
    // A "curSel" fires during creation, before anyone could subscribe:
    // the host sees it.
    for (int id : host->delivered)
      if (id == EventCBSelChange::EventID) events.push_back(combo ? combo->GetCurSel() : -2);
    // Subscribing comes after the replay of the host's record, so a selection made during creation
    // is counted once. From here on the index is taken from the event itself rather than asked of
    // the combo.
    if (combo)
      combo->SubscribeEvent(EventCBSelChange::EventID, [this](EventArgs* e) {
        events.push_back(static_cast<EventCBSelChange*>(e)->nCurSel);
        return true;
      });
    return combo;
  }
  SwndTestHost* host = nullptr;
  // Selected indices in the order they were reported, with -1 for a cleared selection.
  std::vector<int> events;
};

// Three rows of 30 with a margin of 1, well under the 200 limit. Only the middle entry carries
// data, and no "curSel" is given, so the combo starts with nothing selected.
const wchar_t* kThree =
    L"<combobox pos='10,10,160,42' dropHeight='200'>"
    L"<liststyle itemHeight='30' margin='1'/>"
    L"<items><item text='low'/><item text='medium' data='7' icon='2'/><item text='high'/></items>"
    L"</combobox>";

TEST_F(ComboTest, ClassesAndTheListBuiltFromItsElements) {
  SComboBox* combo = Make(kThree);
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(combo->IsClass(L"combobox"));
  EXPECT_TRUE(combo->IsClass(L"combobase"));
  EXPECT_TRUE(combo->IsClass(L"window"));
  EXPECT_STREQ(combo->GetObjectClass(), L"combobox");
  EXPECT_EQ(combo->GetObjectType(), kObjWindow);
  SListBox* list = combo->GetListBox();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetId(), kComboListId);
  EXPECT_EQ(list->GetOwner(), combo);
  EXPECT_EQ(list->GetParent(), nullptr);  // outside the tree while closed
  EXPECT_EQ(combo->GetCount(), 3);
  EXPECT_EQ(combo->GetItemText(1), SStringW(L"medium"));
  EXPECT_EQ(combo->GetItemData(1), 7);
  // Index 3 is one past the last entry and yields an empty text.
  EXPECT_EQ(combo->GetItemText(3), SStringW());
  EXPECT_EQ(combo->FindString(SStringW(L"high")), 2);
  // The search starts at entry 1 and does not wrap round, so "low" at index 0 is not found.
  EXPECT_EQ(combo->FindString(SStringW(L"low"), 1), -1);
  EXPECT_EQ(combo->GetCurSel(), -1);
  EXPECT_EQ(combo->GetText(), SStringW());
  EXPECT_TRUE(combo->IsReadOnly());
  // Without dropDown='0' the combo is read-only and gets no edit part.
  EXPECT_EQ(combo->GetEditPart(), nullptr);
  EXPECT_TRUE(events.empty());
}

TEST_F(ComboTest, SelectionRulesAndEvents) {
  SComboBox* combo = Make(kThree);
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(combo->SetCurSel(1));
  EXPECT_EQ(combo->GetText(), SStringW(L"medium"));
  EXPECT_FALSE(combo->SetCurSel(1));  // already selected: nothing
  EXPECT_FALSE(combo->SetCurSel(3));  // past the entries
  EXPECT_TRUE(combo->SetCurSel(-5));  // any negative index clears
  EXPECT_EQ(combo->GetCurSel(), -1);
  // Four calls leave two events: the refused ones add nothing, and -5 is reported as -1.
  EXPECT_EQ(events, (std::vector<int>{1, -1}));
}

TEST_F(ComboTest, ASelectionGivenInTheLayoutFiresOnceForAComboBoxOnly) {
  SComboBox* box = Make(
      L"<combobox pos='0,0,100,30' curSel='2'><items><item text='a'/><item text='b'/>"
      L"<item text='c'/></items></combobox>");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetCurSel(), 2);
  EXPECT_EQ(events, std::vector<int>{2});
  // Make() has emptied `events`, so the last check below speaks of this view only. With no adapter
  // there is no item 1 to select, and the layout's "curSel" raises nothing.
  SComboView* view = Make<SComboView>(L"<comboview pos='0,40,100,70' curSel='1'/>");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->IsClass(L"comboview"));
  EXPECT_NE(view->GetListView(), nullptr);
  EXPECT_EQ(view->GetCount(), 0);  // no adapter
  EXPECT_EQ(view->GetItemText(0), SStringW());
  EXPECT_TRUE(events.empty());
}

TEST_F(ComboTest, KeysAndWheelStepWithoutWrapping) {
  SComboBox* combo = Make(kThree);
  ASSERT_NE(combo, nullptr);
  struct Step {
    UINT msg;
    int dir;  // key: virtual key; wheel: +1 up, -1 down
    int expected;
  };
  // The order matters, because each step starts from the selection the one before it left.
  const Step steps[] = {
      {WM_KEYDOWN, VK_UP, -1},                                                      // nothing before the first
      {WM_KEYDOWN, VK_DOWN, 0},                                                     // from none to the first
      {WM_KEYDOWN, VK_RIGHT, 1}, {WM_MOUSEWHEEL, -1, 2}, {WM_KEYDOWN, VK_DOWN, 2},  // nothing after the last
      {WM_MOUSEWHEEL, -1, 2},    {WM_MOUSEWHEEL, +1, 1}, {WM_KEYDOWN, VK_LEFT, 0},
      {WM_KEYDOWN, VK_UP, 0},    {WM_MOUSEWHEEL, +1, 0}, {WM_KEYDOWN, 'A', 0},
  };
  for (const Step& s : steps) {
    // The wheel distance travels in the high word of WPARAM. A step of -1 becomes -120, whose low
    // 16 bits MAKEWPARAM keeps, so it reads back as a negative signed word.
    const WPARAM w = s.msg == WM_KEYDOWN ? s.dir : MAKEWPARAM(0, s.dir * WHEEL_DELTA);
    const LRESULT r = combo->SendSwndMessage(s.msg, w, 0);
    // The wheel message answers 1 even at either end of the list, where the selection stays put.
    if (s.msg == WM_MOUSEWHEEL) {
      EXPECT_EQ(r, 1);
    }
    EXPECT_EQ(combo->GetCurSel(), s.expected) << "message " << s.msg << " " << s.dir;
  }
  // Eleven steps give five events, one for each real move. Steps at the ends and the letter key
  // add none.
  EXPECT_EQ(events, (std::vector<int>{0, 1, 2, 1, 0}));
}

TEST_F(ComboTest, DropDownHeightIsTheRowsAndMarginUpToTheLimit) {
  SComboBox* three = Make(kThree);
  ASSERT_NE(three, nullptr);
  // Three rows of 30 and the margin of 1 above and below make 92, which stays under the limit of
  // 200.
  EXPECT_EQ(three->GetListHeight(), 3 * 30 + 2);
  // A combo without entries opens at its full "dropHeight" instead of shrinking to nothing.
  SComboBox* empty = Make(L"<combobox pos='0,50,100,80' dropHeight='120'/>");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetListHeight(), 120);
  // Two rows of 30 need 60, more than the 50 allowed, so the limit wins.
  SComboBox* capped = Make(
      L"<combobox pos='0,90,100,120' dropHeight='50'><liststyle itemHeight='30'/>"
      L"<items><item text='a'/><item text='b'/></items></combobox>");
  ASSERT_NE(capped, nullptr);
  EXPECT_EQ(capped->GetListHeight(), 50);
}

TEST_F(ComboTest, DropButtonRectangles) {
  BlockSkinPool pool;
  pool.Add(L"wide", SIZE{24, 16}, {0xFF0000FF});
  // Stretching this skin to the client height would compute 32 * 24 / 0, the division the button
  // code has to avoid.
  pool.Add(L"flat", SIZE{24, 0}, {0xFF0000FF});
  struct Case {
    const wchar_t* xml;
    RECT button;
  };
  const Case cases[] = {
      // Stretched to the client height: 32 high, 32 * 24 / 16 wide.
      {L"<combobox pos='0,0,200,32' btnSkin='wide' autoFitDropBtn='0'/>", {152, 0, 200, 32}},
      // Natural size, centred vertically.
      {L"<combobox pos='0,0,200,32' btnSkin='wide'/>", {176, 8, 200, 24}},
      // A skin without height, or none at all: no button, no division.
      {L"<combobox pos='0,0,200,32' btnSkin='flat' autoFitDropBtn='0'/>", {200, 0, 200, 32}},
      {L"<combobox pos='0,0,200,32' btnSkin='nowhere' autoFitDropBtn='0'/>", {200, 0, 200, 32}},
  };
  for (const Case& c : cases) {
    SComboBox* combo = Make(c.xml);
    ASSERT_NE(combo, nullptr);
    const RECT b = combo->GetDropButtonRect();
    EXPECT_TRUE(EqualRect(&b, &c.button))
        << XmlUtf8(c.xml).c_str() << ": " << b.left << "," << b.top << "," << b.right << "," << b.bottom;
    const RECT text = combo->GetEditTextRect();
    // With no padding the text runs right up to the button. Where there is no button, its empty
    // rectangle sits at 200 and the text takes the full width.
    EXPECT_EQ(text.right, c.button.left);
    combo->Destroy();
  }
}

// The button, the text rectangle, the edit part and the wrapped size over
// skins wider and narrower than they are high, fitted and stretched. The
// edit part always leaves room for the button stretched to the client
// height; the text rectangle for the button as drawn; a wrapped size
// counts the skin's own width whatever the fitting.
TEST_F(ComboTest, ButtonTextRectangleEditPartAndWrappedSizeOverSkinsOfDifferingAspect) {
  BlockSkinPool pool;
  pool.Add(L"wide", SIZE{24, 16}, {0xFF0000FF});
  pool.Add(L"tall", SIZE{16, 48}, {0xFF0000FF});
  pool.Add(L"square", SIZE{20, 20}, {0xFF0000FF});
  struct Case {
    const wchar_t* skin;
    int fit;
    RECT button;
    int textRight;  // padding right 6 and the button's width off 200
    int editRight;  // padding right 6 and 32 * cx / cy off 200
  };
  const Case cases[] = {
      {L"wide", 0, {152, 0, 200, 32}, 146, 146},    // 32 * 24 / 16 = 48 wide
      {L"wide", 1, {176, 8, 200, 24}, 170, 146},    // natural, centred
      {L"tall", 0, {190, 0, 200, 32}, 184, 184},    // 32 * 16 / 48 = 10 (rounded down)
      {L"tall", 1, {184, -8, 200, 40}, 178, 184},   // taller than the client: centred over it
      {L"square", 0, {168, 0, 200, 32}, 162, 162},  // 32 * 20 / 20 = 32
      {L"square", 1, {180, 6, 200, 26}, 174, 162},
  };
  // RECT has no equality operator, while vectors compare directly and gtest prints their values on
  // a failure.
  const auto Edges = [](const RECT& r) { return std::vector<LONG>{r.left, r.top, r.right, r.bottom}; };
  // Collects, for each skin, the wrapped widths seen under both fittings. A set merges equal
  // values, so a size of 1 means the fitting made no difference.
  std::map<std::wstring, std::set<LONG>> wrappedWidths;
  for (const Case& c : cases) {
    const std::wstring where = std::wstring(c.skin) + L" fit " + std::to_wstring(c.fit);
    // The padding reads left, top, right, bottom. In a client 32 high, the text and edit
    // rectangles therefore start at 4, 2 and end at 32 - 3 = 29.
    const std::wstring attrs = L" btnSkin='" + std::wstring(c.skin) + L"' autoFitDropBtn='" + std::to_wstring(c.fit) +
                               L"' padding='4,2,6,3' dropDown='0'";
    SComboBox* combo = Make((L"<combobox pos='0,0,200,32'" + attrs + L"/>").c_str());
    ASSERT_NE(combo, nullptr);
    const RECT b = combo->GetDropButtonRect();
    EXPECT_TRUE(EqualRect(&b, &c.button))
        << XmlUtf8(where.c_str()).c_str() << ": " << b.left << "," << b.top << "," << b.right << "," << b.bottom;
    const RECT text = combo->GetEditTextRect();
    EXPECT_EQ(Edges(text), Edges(RECT{4, 2, c.textRight, 29})) << XmlUtf8(where.c_str()).c_str();
    ASSERT_NE(combo->GetEditPart(), nullptr);
    // For the fitted "wide" skin the edit ends at 200 - 48 - 6 = 146 although the text rectangle
    // reaches 170, because the edit reserves the stretched width of 48, not the drawn 24.
    EXPECT_EQ(Edges(combo->GetEditPart()->GetWindowRect()), Edges(RECT{4, 2, c.editRight, 29}))
        << XmlUtf8(where.c_str()).c_str();
    combo->Destroy();

    // Wrapped: the skin's own size with the padding, however it is fitted.
    auto wrappedSize = [&](const wchar_t* selection) {
      SComboBox* wrapped = Make((L"<combobox pos='0,0' width='wrapContent' height='wrapContent'" + attrs + selection +
                                 L"><items><item text='WWW'/></items></combobox>")
                                    .c_str());
      // A fatal gtest assertion cannot be used in a lambda that returns a value, so the null case
      // is reported here and then left by hand.
      EXPECT_NE(wrapped, nullptr);
      if (!wrapped) return SIZE{};
      const RECT r = wrapped->GetWindowRect();
      wrapped->Destroy();
      return SIZE{r.right - r.left, r.bottom - r.top};
    };
    // Both combos hold the entry "WWW", but only the second selects it. The entry counts towards
    // the width only once it is selected.
    const SIZE empty = wrappedSize(L""), full = wrappedSize(L" curSel='0'");
    // Only this skin is checked for height, since with skins 16 or 20 high a line of text might
    // decide instead.
    if (c.skin == std::wstring(L"tall")) {
      EXPECT_EQ(empty.cy, 48 + 2 + 3) << "the skin is higher than a line of text";
    }
    const std::map<std::wstring, LONG> skinWidth{{L"wide", 24}, {L"tall", 16}, {L"square", 20}};
    EXPECT_EQ(empty.cx, skinWidth.at(c.skin) + 4 + 6) << "an empty text measures nothing wide";
    EXPECT_GT(full.cx, empty.cx) << "the entry's text widens it";
    wrappedWidths[c.skin].insert(full.cx);
  }
  ASSERT_EQ(wrappedWidths.size(), 3u);
  for (const auto& [skin, widths] : wrappedWidths)
    EXPECT_EQ(widths.size(), 1u) << XmlUtf8(skin.c_str()).c_str() << ": the fitting changes no wrapped width";
  // Text and padding are the same for all three skins and cancel out in the difference, so the
  // check needs no knowledge of the font's widths.
  EXPECT_EQ(*wrappedWidths[L"wide"].begin() - *wrappedWidths[L"tall"].begin(), 24 - 16);
  EXPECT_EQ(*wrappedWidths[L"square"].begin() - *wrappedWidths[L"tall"].begin(), 20 - 16);
}

TEST_F(ComboTest, AListStyleOfAnotherClassLeavesTheComboWithoutAList) {
  SComboBox* combo = Make(
      L"<combobox pos='0,0,100,30' curSel='0'><liststyle wndclass='button'/>"
      L"<items><item text='a'/></items></combobox>");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->GetListBox(), nullptr);
  EXPECT_EQ(combo->GetCount(), 0);
  EXPECT_FALSE(combo->SetCurSel(0));
  // With no list to measure, the height falls back to the drop height, and the layout's "curSel"
  // above finds nothing to select.
  EXPECT_EQ(combo->GetListHeight(), combo->GetDropHeightPixels());
  EXPECT_TRUE(events.empty());
}

TEST_F(ComboTest, AReadOnlyComboPaintsTheSelectedEntryOnly) {
  SComboBox* combo = Make(
      L"<combobox pos='0,0,200,30' colorText='#000000' font='size:20'>"
      L"<items><item text='WWWW'/></items></combobox>");
  ASSERT_NE(combo, nullptr);
  // Repaints the whole host, then counts pixels with a low byte under 0x80 inside the text
  // rectangle only, so the drop button does not count.
  auto darkPixels = [&] {
    host->Invalidate();
    host->Paint();
    int dark = 0;
    const RECT text = combo->GetEditTextRect();
    for (int y = text.top; y < text.bottom; ++y)
      for (int x = text.left; x < text.right; ++x)
        if ((Pixel(host->Target(), x, y) & 0xFF) < 0x80) ++dark;
    return dark;
  };
  EXPECT_EQ(darkPixels(), 0);
  ASSERT_TRUE(combo->SetCurSel(0));
  // A loose threshold, because the exact number of dark pixels depends on the font.
  EXPECT_GT(darkPixels(), 20);
}

TEST_F(ComboTest, AnEditableComboShowsTheSelectedEntryInItsEditPart) {
  SComboBox* combo = Make(
      L"<combobox pos='0,0,200,30' dropDown='0'>"
      L"<items><item text='first'/><item text='second'/></items></combobox>");
  ASSERT_NE(combo, nullptr);
  EXPECT_FALSE(combo->IsReadOnly());
  SComboEdit* edit = combo->GetEditPart();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetId(), kComboEditId);
  EXPECT_EQ(edit->GetParent(), combo);
  // The edit part takes the focus in place of the combo.
  EXPECT_FALSE(combo->TakesFocus());
  ASSERT_TRUE(combo->SetCurSel(1));
  EXPECT_EQ(edit->GetText(), SStringW(L"second"));
  EXPECT_EQ(combo->GetText(), SStringW(L"second"));
  EXPECT_EQ(combo->GetCurSel(), 1);  // writing the entry's text did not clear it
  EXPECT_EQ(events, std::vector<int>{1});

  // Typing makes the text the user's own: the list selection goes, once,
  // without a selection event.
  int notices = 0;
  // Only EN_CHANGE is counted, but every notice that arrives must carry the combo's id, not the
  // edit part's.
  combo->SubscribeEvent(EventRENotify::EventID, [&](EventArgs* e) {
    notices += static_cast<EventRENotify*>(e)->iNotify == EN_CHANGE;
    EXPECT_EQ(e->idFrom, combo->GetId());
    return true;
  });
  edit->SetFocus();
  // The characters are sent to the combo, yet they end up in the edit's text. The first one
  // replaces "second" and clears the list selection, and the second finds nothing left to clear.
  combo->SendSwndMessage(WM_CHAR, 'x', 0);
  combo->SendSwndMessage(WM_CHAR, 'y', 0);
  EXPECT_EQ(notices, 2);
  EXPECT_EQ(combo->GetCurSel(), -1);
  EXPECT_EQ(XmlUtf8(combo->GetText()), SStringA("xy"));  // the focus selected the whole text
  EXPECT_EQ(events, std::vector<int>{1});
}

}  // namespace

namespace {

// The smallest adapter the test needs: three items whose views stay unfilled, since only their
// number and description are looked at.
class NamedRows : public SAdapterBase {
 public:
  int GetCount() override { return 3; }
  void BindItemView(int, SWindow*, pugi::xml_node) override {}
  // This is where the combo's entry texts come from: item 2 reads "row 2", both when fetched by
  // index and when searched for.
  SStringW GetItemDescription(int position) override { return SStringW().Format(L"row %d", position); }
};

TEST_F(ComboTest, AComboViewSelectsThroughItsListViewAndMeasuresByItsLocator) {
  SComboView* view = Make<SComboView>(
      L"<comboview pos='0,0,150,30' dropHeight='500'>"
      L"<liststyle margin='2'><template itemHeight='20'/></liststyle></comboview>");
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->GetListView(), nullptr);
  EXPECT_EQ(view->GetListHeight(), 500);  // no adapter yet
  auto* adapter = new NamedRows;
  ASSERT_TRUE(view->GetListView()->SetAdapter(adapter));
  // Gives up the test's own reference. The list view goes on using the adapter, as the counts and
  // texts read below show.
  adapter->Release();
  EXPECT_EQ(view->GetCount(), 3);
  // The row heights come from the list view's locator, and the margin of 2 is added above and
  // below, which makes the 4.
  EXPECT_EQ(view->GetListHeight(), view->GetListView()->GetItemLocator()->TotalHeight() + 4);
  EXPECT_EQ(view->GetItemText(2, true), SStringW(L"row 2"));
  EXPECT_EQ(view->GetItemText(3), SStringW());
  EXPECT_TRUE(view->SetCurSel(1));
  EXPECT_FALSE(view->SetCurSel(1));
  EXPECT_FALSE(view->SetCurSel(7));  // past the items: no change, no event
  EXPECT_EQ(view->GetCurSel(), 1);
  EXPECT_EQ(view->GetText(), SStringW(L"row 1"));
  EXPECT_EQ(view->FindString(SStringW(L"row 2")), 2);
  // Of the three calls only the first changed the selection, so there is one event.
  EXPECT_EQ(events, std::vector<int>{1});
}

}  // namespace
