// The split window's distribution of space, its separators and drags, on a
// headless host fed the container's mouse messages.
#include <numeric>

#include "support/oriel/OrielAppTest.h"
#include "support/oriel/SwndTestHost.h"
#include "control/SSplitWnd.h"

namespace {

class SplitWndTest : public OrielAppTest {
 protected:
  void SetUp() override {
    OrielAppTest::SetUp();
    host = new SwndTestHost(400, 100);
  }
  void TearDown() override {
    host->SendSwndMessage(2);
    host->Release();
    OrielAppTest::TearDown();
  }
  // Returns the last top-level window created, so the XML must have the split window as its one
  // root. The pointer is borrowed from the host's tree.
  SSplitWnd* Make(const wchar_t* xml) {
    auto* split = static_cast<SSplitWnd*>(host->CreateChildrenFromString(xml));
    host->Paint();
    return split;
  }
  // Sizes along the direction of the split, in pane order: widths for columns, heights for rows.
  // Separators are not counted, so the sum is the window's extent less 5 for each separator shown.
  std::vector<int> Widths(SSplitWnd* split) {
    std::vector<int> out;
    for (int i = 0; i < split->GetPaneCount(); ++i) {
      const RECT rc = split->GetPane(i)->GetWindowRect();
      out.push_back(split->IsVertical() ? rc.right - rc.left : rc.bottom - rc.top);
    }
    return out;
  }
  // Every message but the release carries MK_LBUTTON, so a WM_MOUSEMOVE sent through here is a
  // move with the button held.
  void Mouse(UINT msg, int x, int y) {
    host->DispatchFrameMessage(msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
  }
  SwndTestHost* host = nullptr;
};

// Two separators of 5 leave 390 of the 400. The ideals take 300, and the remaining 90 go to c,
// which has the lowest priority: 100, 100, 190.
constexpr const wchar_t* kThreeColumns =
    L"<splitcol pos='0,0,400,100'>"
    L"<pane name='a' idealSize='100' priority='2'/><pane name='b' idealSize='100' priority='1'/>"
    L"<pane name='c' idealSize='100' priority='0'/><window name='ignored'/></splitcol>";

TEST_F(SplitWndTest, TheLowestPriorityTakesWhatIsLeftOverTheIdeals) {
  std::vector<RECT> moved;
  SSplitWnd* split = Make(kThreeColumns);
  ASSERT_EQ(split->GetPaneCount(), 3);
  // A child element that is not a pane is dropped, not kept as a plain child.
  EXPECT_EQ(split->FindDescendantByName(L"ignored"), nullptr);
  EXPECT_EQ(Widths(split), (std::vector<int>{100, 100, 190}));
  EXPECT_EQ(split->GetPane(1)->GetWindowRect().left, 105);
  EXPECT_EQ(split->GetPane(2)->GetWindowRect().left, 210);
  EXPECT_EQ(split->GetPane(2)->GetWindowRect().bottom, 100);

  // Each placement tells the pane's subscribers where it went.
  split->GetPane(2)->SubscribeEvent(EventSplitPaneMoved::EventID, [&](EventArgs* e) {
    moved.push_back(static_cast<EventSplitPaneMoved*>(e)->rcPane);
    return true;
  });
  const RECT wider{0, 0, 500, 100};
  // The 100 extra pixels all go to the last pane: it still starts at 210 and now ends at 500,
  // while the two before it stay at their ideals.
  split->RelayoutTo(&wider);
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved.back().left, 210);
  EXPECT_EQ(moved.back().right, 500);
}

TEST_F(SplitWndTest, EqualPrioritiesKeepTheirLayoutOrder) {
  SSplitWnd* split = Make(
      L"<splitcol pos='0,0,400,100'><pane idealSize='100'/><pane idealSize='100'/><pane idealSize='100'/>"
      L"<pane idealSize='30' priority='5'/></splitcol>");
  // 400 - 3 × 5 = 385: ideals take 330, the last of the lowest gets 55 more.
  EXPECT_EQ(Widths(split), (std::vector<int>{100, 100, 155, 30}));
}

// Calls the static distribution directly on plain numbers, so the passes are tested without any
// window or layout.
TEST_F(SplitWndTest, DistributionPassesAsATable) {
  using PS = SSplitWnd::PaneSize;
  struct Case {
    // Each entry reads current, ideal, minimum, maximum.
    std::vector<PS> sizes;  // in priority order
    int delta;
    std::vector<int> expected;
    // The part of delta that found no room, with delta's sign: positive when all are at their
    // maximum, negative when all are at their minimum.
    int left;
  };
  // In row one the first pane takes 50 to reach its ideal and the second the other 30. In row
  // three 100 go to the ideals, then the last pane takes 10 and the first 20 up to their maxima,
  // and 70 stay over. In row five both give 50 down to their ideals, then 60 and 40 down to their
  // minima, and -50 stays over.
  const Case cases[] = {
      {{{50, 100, 0, 200}, {50, 100, 0, 200}}, 80, {100, 80}, 0},      // ideals first, by priority
      {{{50, 100, 0, 200}, {50, 100, 0, 200}}, 200, {100, 200}, 0},    // then the lowest to its maximum
      {{{50, 100, 0, 120}, {50, 100, 0, 110}}, 200, {120, 110}, 70},   // what is left is answered
      {{{150, 100, 0, 200}, {150, 100, 0, 200}}, -80, {100, 120}, 0},  // shrinking down to the ideals
      {{{150, 100, 40, 200}, {150, 100, 60, 200}}, -250, {40, 60}, -50},
      {{{80, 100, 0, 200}, {150, 100, 0, 200}}, -30, {80, 120}, 0},  // a pane below its ideal is skipped
  };
  for (size_t n = 0; n < std::size(cases); ++n) {
    // The call changes the sizes in place through pointers, so it works on a copy of the row. The
    // pointers are taken once the vector is complete, as growing it would move the entries.
    std::vector<PS> sizes = cases[n].sizes;
    std::vector<PS*> order;
    for (PS& s : sizes) order.push_back(&s);
    EXPECT_EQ(SSplitWnd::AdjustPaneSizes(order, cases[n].delta), cases[n].left) << n;
    std::vector<int> got;
    for (PS& s : sizes) got.push_back(s.current);
    EXPECT_EQ(got, cases[n].expected) << n;
  }
}

TEST_F(SplitWndTest, DraggingKeepsTheTotalAndStopsAtTheMinima) {
  SSplitWnd* split = Make(
      L"<splitcol pos='0,0,400,100'><pane idealSize='100' minSize='60'/><pane idealSize='100' minSize='80'/>"
      L"<pane idealSize='100' minSize='20' priority='-1'/></splitcol>");
  ASSERT_EQ(Widths(split), (std::vector<int>{100, 100, 190}));
  const int total = 390;
  // The first separator covers x 100 to 105, and the drag is measured from the point pressed: a
  // move to 122 is 20 pixels, not 22.
  Mouse(WM_LBUTTONDOWN, 102, 50);  // on the first separator
  EXPECT_EQ(split->GetDraggedSeparator(), 0);
  Mouse(WM_MOUSEMOVE, 122, 50);
  EXPECT_EQ(Widths(split), (std::vector<int>{120, 80, 190}));
  // Further on: the middle pane is at its minimum, the last gives the rest.
  Mouse(WM_MOUSEMOVE, 222, 50);
  EXPECT_EQ(Widths(split), (std::vector<int>{220, 80, 90}));
  // The last pane can fall from 90 to its minimum of 20, which gives the first 70 more: 220
  // becomes 290, however far the pointer goes.
  Mouse(WM_MOUSEMOVE, 400, 50);  // only 70 more can be given
  EXPECT_EQ(Widths(split), (std::vector<int>{290, 80, 20}));
  // The move works on the sizes of the moment, not on those at the press: the first pane gives 290
  // - 60 = 230, the neighbour grows from 80 to 310, and the last keeps its 20 and does not return
  // to 190. The negative x travels in 16 bits and has to be read back as signed.
  Mouse(WM_MOUSEMOVE, -200, 50);  // back: the first pane stops at 60, its neighbour takes it all
  EXPECT_EQ(Widths(split), (std::vector<int>{60, 310, 20}));
  std::vector<int> w = Widths(split);
  EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0), total);
  EXPECT_EQ(split->GetPane(1)->GetWindowRect().left, 65);
  Mouse(WM_LBUTTONUP, -200, 50);
  EXPECT_EQ(split->GetDraggedSeparator(), -1);
  // Still sent with the button flag set, so it is the end of the drag, not the flag, that keeps
  // the sizes as they are.
  Mouse(WM_MOUSEMOVE, 300, 50);
  EXPECT_EQ(Widths(split), (std::vector<int>{60, 310, 20}));
}

TEST_F(SplitWndTest, HiddenPanesTakeNoSpaceAndStartNoDrag) {
  SSplitWnd* split = Make(kThreeColumns);
  // The hidden pane takes its separator with it: 400 - 5 = 395, less 100 for the first pane,
  // leaves 295 for the third, which now starts at 105.
  ASSERT_TRUE(split->HidePane(1));
  EXPECT_EQ(Widths(split)[0], 100);
  EXPECT_EQ(split->GetPane(2)->GetWindowRect().left, 105);
  EXPECT_EQ(Widths(split)[2], 295);
  // The separator after the first pane moves the first and the third.
  Mouse(WM_LBUTTONDOWN, 102, 50);
  EXPECT_EQ(split->GetDraggedSeparator(), 0);
  // Ten pixels to the left: the first pane gives 10 and the third, now its visible neighbour,
  // takes them.
  Mouse(WM_MOUSEMOVE, 92, 50);
  Mouse(WM_LBUTTONUP, 92, 50);
  EXPECT_EQ(Widths(split)[0], 90);
  EXPECT_EQ(split->GetPane(2)->GetWindowRect().left, 95);
  EXPECT_EQ(Widths(split)[2], 305);
  ASSERT_TRUE(split->ShowPane(1));
  EXPECT_TRUE(split->GetPane(1)->IsVisible());
  const std::vector<int> w = Widths(split);
  // Only the total is checked, as the drag has changed the sizes since the first layout. It is 390
  // again because both separators are back.
  EXPECT_EQ(w[0] + w[1] + w[2], 390);
  // An index outside 0 to 2 is refused on either side, with nothing changed.
  EXPECT_FALSE(split->ShowPane(3));
  EXPECT_FALSE(split->HidePane(-1));
}

TEST_F(SplitWndTest, PanesByIndexAndNameAndInsertion) {
  SSplitWnd* split = Make(kThreeColumns);
  EXPECT_EQ(split->FindPaneByName(L"b"), 1);
  EXPECT_EQ(split->FindPaneByName(L"z"), -1);
  EXPECT_EQ(split->GetPane(3), nullptr);
  // A pane that is already in the split window cannot be inserted again, not even at another
  // index.
  EXPECT_EQ(split->InsertPane(split->GetPane(0), 2), -1);
  EXPECT_EQ(split->GetPaneCount(), 3);
  auto* extra = new SSplitPane;
  extra->idealSize = SLayoutSize(40.0f, SLayoutSize::px);
  split->AttachChild(extra);
  // The tree keeps the creation reference, the split window one of its own.
  EXPECT_EQ(split->InsertPane(extra, 1), 1);
  EXPECT_EQ(split->FindPaneByName(L"b"), 2);
  const std::vector<int> w = Widths(split);
  EXPECT_EQ(w[1], 40);
  // Four panes have three separators, so 15 pixels go to those.
  EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 400 - 15);
  EXPECT_TRUE(split->RemovePane(extra));
  // The second removal fails because the pane is no longer in the list, and the other three are
  // back at their first layout.
  EXPECT_FALSE(split->RemovePane(extra));
  EXPECT_EQ(Widths(split), (std::vector<int>{100, 100, 190}));
}

TEST_F(SplitWndTest, RowsStackAndShowTheNorthSouthCursor) {
  SSplitWnd* rows =
      Make(L"<splitrow pos='0,0,400,100'><pane idealSize='30'/><pane idealSize='30' priority='1'/></splitrow>");
  EXPECT_TRUE(rows->IsClass(L"splitwnd"));
  EXPECT_FALSE(rows->IsVertical());
  // The height of 100 less one separator is 95. The second pane keeps its ideal of 30, and the
  // first, with the lower priority, gets the other 65. The separator is then at y 65 to 70, which
  // is why the cursor is asked for at y 67.
  EXPECT_EQ(Widths(rows), (std::vector<int>{65, 30}));
  EXPECT_EQ(rows->GetPane(1)->GetWindowRect().top, 70);
  EXPECT_EQ(rows->GetPane(1)->GetWindowRect().right, 400);
  EXPECT_TRUE(rows->ApplyStyleCursor(POINT{200, 67}));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZENS));
  // Removed first, because the columns are placed over the same area.
  host->DeleteChild(rows);
  SSplitWnd* cols = Make(L"<splitcol pos='0,0,400,100'><pane/><pane/></splitcol>");
  EXPECT_TRUE(cols->ApplyStyleCursor(POINT{200, 50}));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZEWE));
}

}  // namespace
