// The list box headless: row bookkeeping, selection by keys and mouse
// messages with cancel, view size, and what it refuses.
#include "support/oriel/OrielAppTest.h"
#include "support/oriel/SwndTestHost.h"
#include "control/SListBox.h"

namespace {

class ListBoxTest : public OrielAppTest {
 protected:
  void SetUp() override {
    OrielAppTest::SetUp();
    ASSERT_EQ(app->LoadSystemResources(BundleProvider()) & 1, 0);
    host = new SwndTestHost(300, 300);
    host->CreateChildrenFromString(L"<listbox pos='0,0,150,100' itemHeight='20'/>");
    box = static_cast<SListBox*>(host->GetRelative(GSW_FIRSTCHILD));
    host->ApplyLayout();
    // One handler serves all three ids and records them in order of arrival. The id decides which
    // event type the argument may be cast to.
    for (int id : {12000, 12001, 12002})
      box->SubscribeEvent(id, [this, id](EventArgs* e) {
        events.push_back(id);
        if (id == EventLBSelChanging::EventID) static_cast<EventLBSelChanging*>(e)->bCancel = cancel;
        if (id == EventLBDbClick::EventID) dbClicked = static_cast<EventLBDbClick*>(e)->nCurSel;
        return true;
      });
  }
  void TearDown() override {
    host->SendSwndMessage(SWM_DESTROY);
    host->Release();
    OrielAppTest::TearDown();
  }
  void Fill(int n) {
    for (int i = 0; i < n; ++i) box->AddEntry(SStringW().Format(L"row %d", i));
  }
  // Sends the key press straight to the box, without a release and without needing the focus.
  void Key(UINT vk) { box->SendSwndMessage(WM_KEYDOWN, vk, 0); }
  SwndTestHost* host = nullptr;
  SListBox* box = nullptr;
  std::vector<int> events;
  bool cancel = false;
  // Starts at -2 because -1 is a value the event itself reports for no row; -2 means that no
  // double click event came.
  int dbClicked = -2;
};

TEST_F(ListBoxTest, InsertAndDeleteKeepTheSelectedRow) {
  Fill(3);
  EXPECT_EQ(box->InsertEntry(-1, SStringW(L"end")), 3);
  EXPECT_EQ(box->InsertEntry(99, SStringW(L"later")), 4);
  EXPECT_EQ(box->InsertEntry(-7, SStringW(L"odd")), 5);  // below -1: appends too
  // The index follows the row, not the position: inserting at 0 moves the selected "row 2" from 2
  // to 3, and deleting row 0 moves it back. Deleting the selected row itself leaves -1.
  ASSERT_TRUE(box->SetCurSel(2));
  box->InsertEntry(0, SStringW(L"first"));
  EXPECT_EQ(box->GetCurSel(), 3);
  EXPECT_EQ(box->GetEntryText(3), SStringW(L"row 2"));
  EXPECT_TRUE(box->DeleteEntry(0));
  EXPECT_EQ(box->GetCurSel(), 2);
  EXPECT_TRUE(box->DeleteEntry(2));
  EXPECT_EQ(box->GetCurSel(), -1);
  EXPECT_FALSE(box->DeleteEntry(9));
  EXPECT_FALSE(box->SetCurSel(50));
  // The rows are now row 0, row 1, end, later, odd. The search starts after the given index, so -1
  // covers all rows and finds 2, while 2 starts at row 3 and does not wrap round.
  EXPECT_EQ(box->FindString(-1, SStringW(L"end")), 2);
  EXPECT_EQ(box->FindString(2, SStringW(L"end")), -1);
  EXPECT_TRUE(events.empty());  // SetCurSel is silent
}

TEST_F(ListBoxTest, KeysMoveTheSelectionWithEventsAndACancelKeepsIt) {
  Fill(4);
  Key(VK_UP);  // nothing selected: refused
  EXPECT_TRUE(events.empty());
  Key(VK_DOWN);
  EXPECT_EQ(box->GetCurSel(), 0);
  EXPECT_EQ(events, (std::vector<int>{12000, 12001}));
  // The handler now sets bCancel in the changing event, so the changed event must not follow and
  // row 0 stays selected.
  cancel = true;
  events.clear();
  Key(VK_DOWN);
  EXPECT_EQ(box->GetCurSel(), 0);
  EXPECT_EQ(events, std::vector<int>{12000});
  cancel = false;
  // Setting the selection raises no events, so clearing before the keys leaves only what the keys
  // cause.
  box->SetCurSel(3);
  events.clear();
  Key(VK_DOWN);  // the last row
  box->SetCurSel(0);
  Key(VK_UP);  // the first row
  EXPECT_TRUE(events.empty());
  // With hot tracking, Down from the hovered last row does nothing either.
  box->ApplyAttribute(SStringW(L"hotTrack"), SStringW(L"1"), FALSE);
  box->SendSwndMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 3 * 20 + 5 - 0));
  box->SendSwndMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 65));
  ASSERT_EQ(box->GetHover(), 3);
  // The selection is still row 0, from which Down would go to row 1 with two events. Silence shows
  // that the step starts from the hovered row 3.
  Key(VK_DOWN);
  EXPECT_TRUE(events.empty());
}

TEST_F(ListBoxTest, ADoubleClickBelowTheLastRowReportsNoRow) {
  Fill(3);
  // Three rows of 20 end at y 60, so 90 is inside the box but on no row. The next one, at y 25, is
  // on row 1 and selects it too.
  box->SendSwndMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 90));
  EXPECT_EQ(dbClicked, -1);
  box->SendSwndMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 25));
  EXPECT_EQ(dbClicked, 1);
  EXPECT_EQ(box->GetCurSel(), 1);
}

TEST_F(ListBoxTest, TheViewIsAsHighAsTheRowsAndNarrowerByTheBar) {
  Fill(10);
  // Ten rows of 20 make 200, more than the box's 100, so the vertical bar appears and takes its
  // width from the view's 150.
  EXPECT_EQ(box->GetViewSize().cy, 200);
  EXPECT_EQ(box->GetViewSize().cx, 150 - box->GetScrollBarWidth());
  EXPECT_TRUE(box->HasScrollBar(true));
  box->DeleteAll();
  EXPECT_EQ(box->GetViewSize().cy, 0);
}

TEST_F(ListBoxTest, RowHeightsOfZeroOrLessAreRefused) {
  Fill(2);
  EXPECT_FALSE(box->SetItemPixelHeight(0, 0));
  EXPECT_FALSE(box->SetItemPixelHeight(0, -4));
  EXPECT_TRUE(box->SetItemPixelHeight(0, 30));
  EXPECT_EQ(box->GetItemPixelHeight(), 30);
  // The attribute is refused like the call, and the height of 30 set before must survive it.
  EXPECT_EQ(box->ApplyAttribute(SStringW(L"itemHeight"), SStringW(L"0"), FALSE), E_INVALIDARG);
  EXPECT_EQ(box->GetItemPixelHeight(), 30);
  // Shows that the new height is in use: at 30 per row, y 45 is in row 1, while at 20 it would be
  // in row 2.
  EXPECT_EQ(box->HitTest(POINT{10, 45}), 1);
}

TEST_F(ListBoxTest, OnlyItemElementsBecomeRows) {
  host->CreateChildrenFromString(
      L"<listbox pos='0,0,100,100' curSel='1'><items><item text='a'/><note text='skip'/><item text='b' data='7'/>"
      L"</items></listbox>");
  // The fixture's own list box is still the host's first child, so the new one is found as the
  // last.
  auto* made = static_cast<SListBox*>(host->GetRelative(GSW_LASTCHILD));
  ASSERT_EQ(made->GetCount(), 2);
  EXPECT_EQ(made->GetEntryText(1), SStringW(L"b"));
  EXPECT_EQ(made->GetItemData(1), 7);
  // The curSel attribute counts rows and not elements: with the note skipped, index 1 is "b".
  EXPECT_EQ(made->GetCurSel(), 1);
  EXPECT_TRUE(made->IsClass(L"scrollview"));
}

}  // namespace
