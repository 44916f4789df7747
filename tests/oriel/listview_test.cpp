// The list view headless: positions from the template, bars, changes while
// hidden, keys sent to the owner, measured items, and the item command
// that needs its press.
#include "support/oriel/OrielAppTest.h"
#include "support/oriel/SwndTestHost.h"
#include "control/SListView.h"

namespace {

// Checks the list view without a real window: a view is built from XML inside a 300 by 300 host,
// then scroll codes, keys and mouse messages go straight to it and its positions, selection and
// bindings are read back. The adapter doubles as a probe: its count can be altered behind the
// view's back, and it records the positions it is asked to bind. The fixture gives the adapter to
// the view and drops its own reference, so from then on the view keeps it alive.
class CountingAdapter : public SAdapterBase {
 public:
  explicit CountingAdapter(int n, int measured = 0) : n(n), measured(measured) {}
  int GetCount() override { return n; }
  void BindItemView(int position, SWindow* item, pugi::xml_node) override {
    bound.push_back(position);
    (void)item;
  }
  SIZE GetItemDesiredSize(int position, SWindow*, const RECT* rc) override {
    // With measured set to 50, rows 0, 2, 4 ask for 50 px and rows 1, 3, 5 for 20; with the
    // default 0 all rows ask for 20.
    return SIZE{rc->right - rc->left, measured > 0 && position % 2 == 0 ? measured : 20};
  }
  int n;
  int measured;
  std::vector<int> bound;
};

// Records the keys that reach it.
class KeyOwner : public SWindow {
 public:
  BOOL HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    if (msg == WM_KEYDOWN) keys.push_back(static_cast<int>(wParam));
    return SWindow::HandleSwndMessage(msg, wParam, lParam, result);
  }
  std::vector<int> keys;
};

class ListViewTest : public OrielAppTest {
 protected:
  void SetUp() override {
    OrielAppTest::SetUp();
    ASSERT_EQ(app->LoadSystemResources(BundleProvider()) & 1, 0);
    host = new SwndTestHost(300, 300);
  }
  void TearDown() override {
    // The host is destroyed and released before the base fixture is torn down, so the windows go
    // while the state they were built on still stands.
    host->SendSwndMessage(SWM_DESTROY);
    host->Release();
    OrielAppTest::TearDown();
  }
  SListView* Make(const wchar_t* tpl, int height = 100) {
    SStringW xml;
    // The 1 px divider makes the row pitch one more than the item height: 20 px rows start at 0,
    // 21, 42.
    xml.Format(L"<listview pos='0,0,200,%d' dividerSize='1'>%ls</listview>", height, tpl);
    host->CreateChildrenFromString(xml);
    host->ApplyLayout();
    return static_cast<SListView*>(host->GetRelative(GSW_LASTCHILD));
  }
  template <class A>
  A* Attach(SListView* view, A* adapter) {
    // The view must hold a reference of its own, because the creator's is released next and tests
    // go on using the returned pointer.
    EXPECT_TRUE(view->SetAdapter(adapter));
    adapter->Release();
    return adapter;
  }
  SwndTestHost* host = nullptr;
};

TEST_F(ListViewTest, TemplateHeightAndDividerPlaceTheItems) {
  SListView* view = Make(L"<template itemHeight='54'/>", 300);
  Attach(view, new CountingAdapter(3));
  IListViewItemLocator* locator = view->GetItemLocator();
  ASSERT_TRUE(locator->IsFixHeight());
  // Row 1 starts after 54 px and one divider, row 2 at 2 × 55 = 110. The last row has no divider
  // below it, so the total is 3 × 54 + 2 = 164, which fits the 300 px view.
  EXPECT_EQ(locator->PositionOf(1), 55);
  EXPECT_EQ(locator->PositionOf(2), 110);
  EXPECT_EQ(locator->TotalHeight(), 164);
  EXPECT_FALSE(view->HasScrollBar(true));
  EXPECT_EQ(view->GetItemPanelByIndex(2)->GetItemRect().top, 110);
}

TEST_F(ListViewTest, WithoutATemplateTheViewTakesNoAdapter) {
  SListView* view = Make(L"");
  auto* adapter = new CountingAdapter(3);
  EXPECT_FALSE(view->SetAdapter(adapter));
  adapter->Release();
}

TEST_F(ListViewTest, EmptyListHasNoItemsAndNoBar) {
  SListView* view = Make(L"<template itemHeight='20'/>");
  Attach(view, new CountingAdapter(0));
  EXPECT_EQ(view->GetVisibleCount(), 0);
  EXPECT_FALSE(view->HasScrollBar(true));
}

TEST_F(ListViewTest, ALineIsAnItemAndItsDividerAndAFittingListScrollsToTheTop) {
  SListView* view = Make(L"<template itemHeight='20'/>");
  auto* adapter = Attach(view, new CountingAdapter(30));
  ASSERT_TRUE(view->HasScrollBar(true));
  EXPECT_TRUE(view->HandleScrollCode(true, SB_LINEDOWN, 0));
  EXPECT_EQ(view->GetScrollPos(true), 21);
  EXPECT_EQ(view->GetFirstVisible(), 1);
  view->HandleScrollCode(true, SB_BOTTOM, 0);
  // The content is 30 × 21 - 1 = 629 px, so the end lies at 629 - 100 = 529.
  EXPECT_EQ(view->GetScrollPos(true), 30 * 21 - 1 - 100);  // the last row whole at the bottom
  // The view learns of the new count only through the notification. Three rows take 62 px, so the
  // old offset of 529 has to fall back to 0.
  adapter->n = 3;
  adapter->notifyDataSetChanged();
  EXPECT_FALSE(view->HasScrollBar(true));
  EXPECT_EQ(view->GetScrollPos(true), 0);
  EXPECT_EQ(view->GetFirstVisible(), 0);
  EXPECT_EQ(view->GetVisibleCount(), 3);
}

// Growing the view while it shows the end keeps the last row whole at the
// bottom instead of leaving a scroll position past the reachable end.
TEST_F(ListViewTest, AResizeAtTheBottomKeepsTheLastRowWhole) {
  SListView* view = Make(L"<template itemHeight='20'/>");
  Attach(view, new CountingAdapter(30));
  const int total = 30 * 21 - 1;
  view->HandleScrollCode(true, SB_BOTTOM, 0);
  ASSERT_EQ(view->GetScrollPos(true), total - 100);
  // Taller: the position comes back to the new end; shorter: it stays.
  const struct { int height, position; } steps[] = {{160, total - 160}, {250, total - 250}, {120, total - 250}};
  for (const auto& step : steps) {
    SStringW pos;
    pos.Format(L"0,0,200,%d", step.height);
    view->ApplyAttribute(SStringW(L"pos"), pos, FALSE);
    host->ApplyLayout();
    const RECT client = view->ClientRect();
    ASSERT_EQ(client.bottom - client.top, step.height);
    EXPECT_EQ(view->GetScrollPos(true), step.position) << "height " << step.height;
    // Row 29 starts at 609. At height 120 the offset stays at 629 - 250 = 379 and the view ends at
    // 499, so that row has no panel; at the other heights the view ends exactly at 629.
    EXPECT_EQ(view->GetItemPanelByIndex(29) != nullptr, step.height != 120) << "height " << step.height;
  }
}

TEST_F(ListViewTest, ChangesWhileHiddenWaitForTheShow) {
  SListView* view = Make(L"<template itemHeight='20'/>");
  auto* adapter = Attach(view, new CountingAdapter(10));
  view->SetVisible(FALSE);
  // Clearing after the hide drops the bindings made while attaching, so whatever is recorded next
  // comes from the change under test.
  adapter->bound.clear();
  adapter->notifyItemDataChanged(2);
  EXPECT_TRUE(adapter->bound.empty());
  view->SetVisible(TRUE);
  EXPECT_EQ(adapter->bound, std::vector<int>{2});  // one item: only that one bound again

  view->SetVisible(FALSE);
  adapter->bound.clear();
  adapter->notifyItemDataChanged(2);
  adapter->notifyItemDataChanged(2);
  // The count drops without a notification of its own; the rebuild on show has to ask for it again
  // and so binds rows 0 to 3 only.
  adapter->n = 4;
  view->SetVisible(TRUE);
  EXPECT_EQ(adapter->bound, (std::vector<int>{0, 1, 2, 3}));  // two changes: a full rebuild

  // An item that no panel shows binds nothing.
  adapter->bound.clear();
  view->HandleScrollCode(true, SB_TOP, 0);
  adapter->n = 100;
  adapter->notifyDataSetChanged();
  // The second clear discards the bindings of the full refresh. Row 80 starts at 80 × 21 = 1680,
  // far below the 100 px in view.
  adapter->bound.clear();
  adapter->notifyItemDataChanged(80);
  EXPECT_TRUE(adapter->bound.empty());
}

TEST_F(ListViewTest, EscAndEnterGoToTheOwnerAndChangeNothing) {
  SListView* view = Make(L"<template itemHeight='20'/>");
  auto* owner = new KeyOwner;  // after the view: it outlives the view's own destruction
  host->AttachChild(owner);
  view->SetOwner(owner);
  Attach(view, new CountingAdapter(10));
  view->SetSel(3);
  view->SendSwndMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  view->SendSwndMessage(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(owner->keys, (std::vector<int>{VK_ESCAPE, VK_RETURN}));
  EXPECT_EQ(view->GetSel(), 3);
  view->SendSwndMessage(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(view->GetSel(), 4);
}

TEST_F(ListViewTest, MeasuredItemsTallerThanTheDefaultGrowTheRange) {
  // Giving defHeight in place of itemHeight makes the locator keep a height for each row.
  SListView* view = Make(L"<template defHeight='20'/>");
  Attach(view, new CountingAdapter(40, 50));
  IListViewItemLocator* locator = view->GetItemLocator();
  ASSERT_FALSE(locator->IsFixHeight());
  // The rows shown were measured (even ones 50 high), the rest keep 20.
  const int shown = view->GetVisibleCount();
  ASSERT_GT(shown, 0);
  int expected = 0;
  // Each row adds its height and a divider, and the last divider is taken off below. With three
  // rows shown this gives 51 + 21 + 51 + 37 × 21 = 900, so a total of 899.
  for (int i = 0; i < 40; ++i) expected += (i < shown && i % 2 == 0 ? 50 : 20) + 1;
  EXPECT_EQ(locator->TotalHeight(), expected - 1);
  // The bar's maximum is the last pixel, counted from zero, hence one less than the height.
  EXPECT_EQ(view->GetBarInfo(true).nMax, locator->TotalHeight() - 1);
  EXPECT_EQ(locator->GetHeightOf(0), 50);
  EXPECT_EQ(locator->GetHeightOf(1), 20);
}

TEST_F(ListViewTest, ARowRaisesItsCommandOnlyForAPressThatBeganInIt) {
  SListView* view = Make(L"<template itemHeight='20'/>");
  Attach(view, new CountingAdapter(10));
  std::vector<int> commands;
  // Events of a row reach the list wrapped, with the panel they came from. Only commands are
  // recorded, so hover and button events of the rows cannot disturb the result.
  view->SubscribeEvent(EventOfPanel::EventID, [&](EventArgs* e) {
    auto* wrapped = static_cast<EventOfPanel*>(e);
    if (wrapped->pOrgEvt->GetId() == EventCmd::EventID) commands.push_back(wrapped->pPanel->GetItemIndex());
    return true;
  });
  // Row 0 covers y 0 to 19 and row 1 starts at 21, so this press begins in row 0 and ends in row
  // 1. It selects row 0, where it began, and raises no command.
  view->SendSwndMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 5));
  view->SendSwndMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5));
  view->SendSwndMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 30));
  view->SendSwndMessage(WM_LBUTTONUP, 0, MAKELPARAM(10, 30));
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(view->GetSel(), 0);
  view->SendSwndMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 30));
  view->SendSwndMessage(WM_LBUTTONUP, 0, MAKELPARAM(10, 30));
  EXPECT_EQ(commands, std::vector<int>{1});
  EXPECT_EQ(view->GetSel(), 1);
}

}  // namespace
