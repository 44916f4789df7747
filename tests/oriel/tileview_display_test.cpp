// The tile view in a real window over ten thousand computed tiles: wheel,
// thumb drags to the end and the middle, Page Down, End and Home show the
// right tiles, each in its own colour and with its own text; panels never
// exceed the tiles on screen plus a row; a click selects with both events,
// arrow keys move the selection without any.
#include "control/STileView.h"
#include "support/oriel/ListWindowTest.h"

namespace {

// Drives the tile view with real input and tells from screen pixels which tile stands where. The
// adapter gives each tile a colour that encodes its index; TilesMatch reads it back at one point
// per tile and compares the panel's text too, and ShowsTiles repeats that until it holds or the
// wait runs out. The single test is one long sequence, in which a step starts from the scroll
// position and selection left by the step before.
constexpr int kX = 200, kY = 150, kW = 360, kH = 300;
constexpr int kTileW = 100, kTileH = 80, kMargin = 10, kLine = kTileH + kMargin;
constexpr int kCount = 10000;

// The index sits in the red (low) and green (high) bytes beside a fixed blue of 0x40. Tile 1000 is
// 0x3E8, so red is 0xE8 and green 0x03; IndexOfPixel turns the pixel 0xE80340 back into 0xE8 + 3 *
// 256 = 1000.
COLORREF TileColor(int i) {
  return 0xFF000000u | static_cast<COLORREF>(i & 0xFF) | ((i >> 8) & 0xFF) << 8 | 0x40u << 16;
}
// Any blue other than 0x40 gives -1, as with the selected tile, whose blue is 0x80.
int IndexOfPixel(unsigned long rgb) {
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return b != 0x40 ? -1 : r | g << 8;
}

class TileAdapter : public SAdapterBase {
 public:
  int GetCount() override { return kCount; }
  void BindItemView(int position, SWindow* item, pugi::xml_node tpl) override {
    // Panels are reused for other positions, so the children are made once, while colour and text
    // are set on every bind.
    if (item->GetChildrenCount() == 0) item->CreateChildren(tpl);
    static_cast<SItemPanel*>(item)->SetColor(TileColor(position), 0xFF800000);
    item->FindDescendantByName(SStringW(L"text"))->SetText(SStringW().Format(L"%d", position));
  }
};

class TileViewDisplayTest : public ListWindowTest<STileView> {
 protected:
  TileViewDisplayTest()
      : ListWindowTest(kX, kY, kW, kH,
                       L"<tileview pos='0,0,-0,-0' marginSize='10'>"
                       L"<template itemWidth='100' itemHeight='80' colorHover='#00ffffff'>"
                       L"<window name='text' pos='0,60,-0,-0'/></template></tileview>") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ListWindowTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(Show());
    auto* tiles = new TileAdapter;
    ASSERT_TRUE(view->SetAdapter(tiles));
    tiles->Release();
    ASSERT_TRUE(view->HasScrollBar(true));
    ASSERT_EQ(view->GetItemLocator()->GetCountInRow(), 3);
  }
  // Rows that fit the view, one more, and three spare panels: (300 + 89) / 90 = 4, so (4 + 1) * 3
  // + 3 = 18.
  int MaxPanels() const { return ((kH + kLine - 1) / kLine + 1) * 3 + 3; }
  // Each tile whose sample point is on screen shows its own colour and text.
  ::testing::AssertionResult TilesMatch() {
    const int pos = view->GetScrollPos(true);
    for (int row = pos / kLine; row * kLine + kMargin - pos < kH; ++row) {
      for (int col = 0; col < 3; ++col) {
        const int index = row * 3 + col;
        if (index >= kCount) break;
        // The sample lies 20 px inside the tile. At position 180 the loop starts with row 2, whose
        // point is at 180 + 10 + 20 - 180 = 30.
        const int y = row * kLine + kMargin + 20 - pos;
        if (y < 3 || y >= kH - 3) continue;
        const int x = col * (kTileW + kMargin) + kMargin + 20;
        // The selected tile is painted in the selection colour, from which no index can be read.
        if (index == view->GetSel()) continue;
        const int seen = IndexOfPixel(At(x, y));
        if (seen != index) return ::testing::AssertionFailure() << "tile " << index << " shows " << seen;
        SItemPanel* panel = view->GetItemPanel(index);
        if (!panel) return ::testing::AssertionFailure() << "no panel for " << index;
        if (panel->FindDescendantByName(SStringW(L"text"))->GetText() != SStringW().Format(L"%d", index))
          return ::testing::AssertionFailure() << "tile " << index << " text";
      }
    }
    return ::testing::AssertionSuccess();
  }
  bool ShowsTiles() {
    return pumpUntil([&] { return static_cast<bool>(TilesMatch()); });
  }
};

TEST_F(TileViewDisplayTest, TenThousandTilesScrollByWheelThumbAndKeys) {
  EXPECT_TRUE(ShowsTiles()) << TilesMatch().message();
  const int total = view->GetItemLocator()->GetTotalHeight();

  moveMouse(kX + 60, kY + 100);
  for (int i = 0; i < 2; ++i) clickButton(Button5);
  ASSERT_TRUE(pumpUntil([&] { return view->GetScrollPos(true) == 2 * kLine; })) << view->GetScrollPos(true);
  EXPECT_TRUE(ShowsTiles()) << TilesMatch().message();

  // The target lies 200 px below the window's bottom edge, so the thumb has to stop at the end of
  // its track.
  DragThumbTo(kH + 200);
  ASSERT_TRUE(pumpUntil([&] {
    return view->GetScrollPos(true) == total - static_cast<int>(view->GetBarInfo(true).nPage);
  })) << view->GetScrollPos(true);
  EXPECT_TRUE(ShowsTiles()) << TilesMatch().message();
  EXPECT_EQ(view->GetFirstVisible() + view->GetVisibleCount(), kCount);

  const RECT bar = view->GetBarRect(true);
  DragThumbTo((bar.top + bar.bottom) / 2);
  ASSERT_TRUE(pumpUntil([&] { return view->GetBarInfo(true).nTrackPos == -1; }));
  // One pixel of thumb travel stands for roughly 1000 px of content or more, some 11 rows of
  // three, so the middle can only be hit within a tolerance; 300 tiles are 100 rows.
  EXPECT_NEAR(view->GetFirstVisible(), kCount / 2, 300);
  EXPECT_TRUE(ShowsTiles()) << TilesMatch().message();

  // A click selects with both events; the keys move it silently.
  std::vector<int> events;
  view->SubscribeEvent(EventLVSelChanging::EventID, [&](EventArgs* e) { return events.push_back(e->GetId()), true; });
  view->SubscribeEvent(EventLVSelChanged::EventID, [&](EventArgs* e) { return events.push_back(e->GetId()), true; });
  const int pos = view->GetScrollPos(true);
  // At position 185 this gives 285 / 90 = 3, a row whose tiles start 280 - 185 = 95 px down the
  // view.
  const int row = (pos + kMargin + kLine) / kLine;  // a row wholly in view
  const int y = row * kLine + kMargin + 30 - pos;
  moveMouse(kX + kMargin + kTileW + kMargin + 30, kY + y);
  pumpFor(30);
  clickButton(1);
  ASSERT_TRUE(pumpUntil([&] { return view->GetSel() == row * 3 + 1; })) << view->GetSel();
  EXPECT_EQ(events, (std::vector<int>{EventLVSelChanging::EventID, EventLVSelChanged::EventID}));
  // TilesMatch skips the selected tile, so its colour is checked here.
  EXPECT_TRUE(pumpUntil([&] { return At(kMargin + kTileW + kMargin + 30, y) == 0x000080; }));
  events.clear();
  const int clicked = view->GetSel();
  tapKey(XK_Right);
  ASSERT_TRUE(pumpUntil([&] { return view->GetSel() == clicked + 1; }));
  tapKey(XK_Down);
  ASSERT_TRUE(pumpUntil([&] { return view->GetSel() == clicked + 4; }));
  tapKey(XK_Next);
  ASSERT_TRUE(pumpUntil([&] { return view->GetSel() > clicked + 6; })) << view->GetSel();
  EXPECT_TRUE(ShowsTiles()) << TilesMatch().message();
  tapKey(XK_End);
  ASSERT_TRUE(pumpUntil([&] { return view->GetSel() == kCount - 1; })) << view->GetSel();
  EXPECT_TRUE(ShowsTiles()) << TilesMatch().message();
  tapKey(XK_Home);
  ASSERT_TRUE(pumpUntil([&] { return view->GetSel() == 0 && view->GetScrollPos(true) == 0; }));
  EXPECT_TRUE(ShowsTiles()) << TilesMatch().message();
  // The wait gives a late event time to arrive before the log is declared empty.
  pumpFor(100);
  EXPECT_TRUE(events.empty()) << "keyboard selection raises no events";

  EXPECT_LE(view->GetPanelCount(), MaxPanels());
  EXPECT_LE(view->GetVisibleCount(), MaxPanels());
}

}  // namespace
