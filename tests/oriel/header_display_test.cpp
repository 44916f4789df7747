// The column header in a real window under XTest: a divider dragged by
// 40 pixels, a title dragged onto the third title, a click on a title and
// the sort mark that follows.
#include "support/oriel/SwndWindowHost.h"
#include "control/SHeaderCtrl.h"
#include "support/oriel/list_test_input.h"

namespace {

// Each test drives a header of three 100-pixel columns with synthetic pointer input and pumps
// messages until the outcome can be read back. Pointer positions are offsets inside the host added
// to kX and kY, so the host has to stay where it was created. The fixture logs event ids in
// arrival order and the widths announced during a drag, which lets a test check the sequence as
// well as the final state.
constexpr int kX = 220, kY = 180, kW = 360, kH = 60;

class HeaderDisplayTest : public OrielAppTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    OrielAppTest::SetUp();
    // Loaded before the layout, which names a system skin for its sort mark. Only bit 0 of the
    // result fails the test.
    ASSERT_EQ(app->LoadSystemResources(BundleProvider()) & 1, 0);
    host = new SwndWindowHost(kX, kY, kW, kH);
    host->CreateChildrenFromString(
        L"<header pos='0,0,-0,30' sortSkin='_skin.sys.tree.toggle'><items><item width='100'>A</item>"
        L"<item width='100'>B</item><item width='100'>C</item></items></header>");
    header = static_cast<SHeaderCtrl*>(host->GetRelative(GSW_FIRSTCHILD));
    ASSERT_NE(header, nullptr);
    // As the tests use them: 18000 click, 18001 width changing, 18002 width changed, 18003 column
    // moved, 18004 relayout.
    for (int id : {18000, 18001, 18002, 18003, 18004})
      header->SubscribeEvent(id, [this, id](EventArgs*) { return events.push_back(id), true; });
    header->SubscribeEvent(EventHeaderItemChanging::EventID, [this](EventArgs* e) {
      return changingWidths.push_back(static_cast<EventHeaderItemChanging*>(e)->nWidth), true;
    });
    ShowWindow(host->Hwnd(), SW_SHOWNA);
    ASSERT_TRUE(waitViewable(host->Hwnd()));
    pumpFor(50);
    events.clear();  // the first layout's relayout
  }
  // Runs even when an assertion ended SetUp early, so host may still be null.
  void TearDown() override {
    if (host) {
      host->SendSwndMessage(SWM_DESTROY);
      host->Release();
    }
    OrielAppTest::TearDown();
  }
  // The stop halfway and the pumping let the header handle press, moves and release as separate
  // steps.
  void Drag(int fromX, int toX, int y = 15) {
    moveMouse(kX + fromX, kY + y);
    pumpFor(50);
    PressButton(1, true);
    pumpFor(50);
    moveMouse(kX + (fromX + toX) / 2, kY + y);
    pumpFor(50);
    moveMouse(kX + toX, kY + y);
    pumpFor(50);
    PressButton(1, false);
    pumpFor(100);
  }
  // Entry i is the order value of the column now at index i. After A is dropped on C the result is
  // 1, 2, 0: order 0 sits at index 2, the index the swap event reports.
  std::vector<int> Orders() {
    std::vector<int> out;
    for (int i = 0; i < header->GetItemCount(); ++i) {
      SHeaderItem item;
      item.mask = SHDI_ORDER;
      header->QueryColumn(i, &item);
      out.push_back(item.order);
    }
    return out;
  }
  SwndWindowHost* host = nullptr;
  SHeaderCtrl* header = nullptr;
  std::vector<int> events;
  std::vector<int> changingWidths;
};

TEST_F(HeaderDisplayTest, ADividerDraggedBy40WidensItsColumnBy40) {
  Drag(99, 139);
  // A relayout also arrives in mid-drag, so a trailing 18004 is not enough; the shortest complete
  // run is 18001, 18004, 18002, 18004.
  ASSERT_TRUE(pumpUntil([&] { return !events.empty() && events.back() == 18004 && events.size() >= 4; }));
  // The width follows the pointer's travel, 100 + (139 - 99), not its final position.
  EXPECT_EQ(header->GetColumnWidth(0), 140);
  EXPECT_EQ(header->GetColumnRect(1).left, 140);
  ASSERT_FALSE(changingWidths.empty());
  EXPECT_EQ(changingWidths.back(), 140);
  // Changing (with a relayout) while dragging, then changed and relayout.
  EXPECT_EQ(events.front(), 18001);
  EXPECT_EQ(std::vector<int>(events.end() - 2, events.end()), (std::vector<int>{18002, 18004}));
  EXPECT_EQ(std::count(events.begin(), events.end(), 18000), 0);
}

TEST_F(HeaderDisplayTest, ATitleDroppedOnTheThirdTitleMovesItsColumnThere) {
  int landed = -1;
  header->SubscribeEvent(EventHeaderItemSwap::EventID,
                         [&](EventArgs* e) { return landed = static_cast<EventHeaderItemSwap*>(e)->iNewIndex, true; });
  Drag(40, 250);
  ASSERT_TRUE(pumpUntil([&] { return std::count(events.begin(), events.end(), 18003) == 1; }));
  EXPECT_EQ(Orders(), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(landed, 2);
  EXPECT_FALSE(header->IsDragging());
  EXPECT_EQ(header->GetDragImage(), nullptr);
  EXPECT_EQ(std::count(events.begin(), events.end(), 18000), 0);
}

TEST_F(HeaderDisplayTest, AClickRaisesTheClickAndTheSortMarkIsPainted) {
  // Samples every second pixel near the right end of the second title, 12 columns by 11 rows,
  // stopping short of its edge at 200.
  auto markArea = [&] {
    std::vector<unsigned long> pixels;
    for (int x = 175; x < 198; x += 2)
      for (int y = 5; y < 26; y += 2) pixels.push_back(screenPixel(kX + x, kY + y));
    return pixels;
  };
  ASSERT_TRUE(pumpUntil([&] { return screenPixel(kX + 150, kY + 2) != 0xFFFFFF; }));  // the titles are drawn
  const auto before = markArea();
  int clicked = -1;
  header->SubscribeEvent(EventHeaderClick::EventID,
                         [&](EventArgs* e) { return clicked = static_cast<EventHeaderClick*>(e)->iItem, true; });
  moveMouse(kX + 150, kY + 15);
  pumpFor(50);
  clickButton(1);
  ASSERT_TRUE(pumpUntil([&] { return clicked == 1; }));
  EXPECT_EQ(std::count(events.begin(), events.end(), 18000), 1);
  moveMouse(kX + 10, kY + 50);  // off the header: no hover look
  pumpFor(100);
  header->SetItemSort(1, 1);
  ASSERT_TRUE(pumpUntil([&] { return markArea() != before; }));
  header->SetItemSort(1, 0);
  // Clearing the sort must restore the very same pixels, so a leftover of the mark fails here.
  EXPECT_TRUE(pumpUntil([&] { return markArea() == before; }));
}

}  // namespace
