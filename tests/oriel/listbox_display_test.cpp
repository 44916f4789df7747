// The list box in a real window under XTest: a click and Down/Up select
// with the changing event before the changed one, the selected row is
// painted at once, and a double click below the last row reports no row.
#include "control/SListBox.h"
#include "list_present_host.h"
#include "support/oriel/list_test_input.h"

namespace {

// The window's place on the screen, its size and the row height. Mouse moves and pixel reads use
// screen coordinates, so row r starts at kY + r * kRow: row 2 at 180.
constexpr int kX = 260, kY = 140, kW = 200, kH = 200, kRow = 20;
constexpr unsigned long kSelected = 0x3991D1;  // the default selected background

class ListBoxDisplayTest : public OrielAppTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    OrielAppTest::SetUp();
    ASSERT_EQ(app->LoadSystemResources(BundleProvider()) & 1, 0);
    host = new ListPresentHost(kX, kY, kW, kH);
    host->CreateChildrenFromString(L"<listbox pos='0,0,-0,-0' itemHeight='20' colorItemBkgnd='#ffffff'/>");
    box = static_cast<SListBox*>(host->GetRelative(GSW_FIRSTCHILD));
    ASSERT_NE(box, nullptr);
    for (int i = 0; i < 5; ++i) box->AddEntry(SStringW().Format(L"entry %d", i));
    box->SubscribeEvent(EventLBSelChanging::EventID, [this](EventArgs* e) {
      auto* c = static_cast<EventLBSelChanging*>(e);
      // The selection is read while the event is being delivered, so the last number tells whether
      // the row had been taken by then. The comma discards push_back's void result and returns
      // true.
      return seen.push_back({12000, c->nOldSel, c->nNewSel, box->GetCurSel()}), true;
    });
    box->SubscribeEvent(EventLBSelChanged::EventID, [this](EventArgs* e) {
      auto* c = static_cast<EventLBSelChanged*>(e);
      return seen.push_back({12001, c->nOldSel, c->nNewSel, box->GetCurSel()}), true;
    });
    box->SubscribeEvent(EventLBDbClick::EventID, [this](EventArgs* e) {
      return seen.push_back({12002, static_cast<EventLBDbClick*>(e)->nCurSel}), true;
    });
    ShowWindow(host->Hwnd(), SW_SHOW);
    // Pixels and clicks mean nothing until the window is on the screen.
    ASSERT_TRUE(waitViewable(host->Hwnd()));
  }
  void TearDown() override {
    // TearDown also runs after a fatal failure in SetUp, which may have stopped before the host
    // was made.
    if (host) {
      host->SendSwndMessage(SWM_DESTROY);
      host->Release();
    }
    OrielAppTest::TearDown();
  }
  // Reads one point per row, 3 pixels below its top and right of the middle. For row 2 that is x
  // 400, y 183.
  unsigned long RowPixel(int row) { return screenPixel(kX + kW / 2 + 40, kY + row * kRow + 3); }
  // Returns all rows in the selected colour, so a former row that was not repainted shows up as a
  // second entry.
  std::vector<int> SelectedRows() {
    std::vector<int> rows;
    for (int r = 0; r < 5; ++r)
      if (RowPixel(r) == kSelected) rows.push_back(r);
    return rows;
  }
  ListPresentHost* host = nullptr;
  SListBox* box = nullptr;
  std::vector<std::vector<int>> seen;
};

TEST_F(ListBoxDisplayTest, ClickAndArrowsSelectWithEventsAndDoubleClickBelowTheRowsGivesNone) {
  // Waits for the first paint, so that later colour changes come from the selection.
  ASSERT_TRUE(pumpUntil([&] { return RowPixel(0) == 0xFFFFFF; }));
  moveMouse(kX + 30, kY + 2 * kRow + 10);
  pumpFor(30);
  clickButton(1);
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }));
  // Changing before changed; the row is taken only after the changing.
  EXPECT_EQ(seen[0], (std::vector<int>{12000, -1, 2, -1}));
  EXPECT_EQ(seen[1], (std::vector<int>{12001, -1, 2, 2}));
  ASSERT_TRUE(pumpUntil([&] { return SelectedRows() == std::vector<int>{2}; }));

  seen.clear();
  tapKey(XK_Down);
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen[0], (std::vector<int>{12000, 2, 3, 2}));
  EXPECT_EQ(seen[1], (std::vector<int>{12001, 2, 3, 3}));
  ASSERT_TRUE(pumpUntil([&] { return SelectedRows() == std::vector<int>{3}; }));
  seen.clear();
  // Two steps from row 3 lead over 2 to 1, with a changing and a changed event for each, hence
  // four records.
  tapKey(XK_Up);
  tapKey(XK_Up);
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 4; }));
  EXPECT_EQ(box->GetCurSel(), 1);
  ASSERT_TRUE(pumpUntil([&] { return SelectedRows() == std::vector<int>{1}; }));

  seen.clear();
  pumpFor(600);  // apart from the first click
  // Row 7 would lie at y 280 to 299, inside the window, which ends at 340, but below the five
  // rows, which end at 240.
  moveMouse(kX + 30, kY + 7 * kRow + 10);
  pumpFor(30);
  clickButton(1);
  clickButton(1);
  // Only the last record is looked at, so anything the clicks recorded before the double click
  // does not matter.
  ASSERT_TRUE(pumpUntil([&] { return !seen.empty() && seen.back()[0] == 12002; }));
  EXPECT_EQ(seen.back(), (std::vector<int>{12002, -1}));
}

}  // namespace
