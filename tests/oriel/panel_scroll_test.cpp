// The scrolling panel headless: bar geometry, position clamps, the thumb
// drag, arrow repeat by its timers, and the wheel remainder.
#include "support/oriel/OrielAppTest.h"
#include "support/oriel/SwndTestHost.h"
#include "control/SPanel.h"

namespace {

constexpr int kBar = 16;  // the built-in scroll-bar skin's cell

// Counts the wheel messages that reach it from a child.
class WheelSink : public SWindow {
 public:
  BOOL HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    // The delta is the signed high word of wParam, so the cast to short is needed: without it -240
    // would be recorded as 65296.
    if (msg == WM_MOUSEWHEEL) deltas.push_back(static_cast<short>(HIWORD(wParam)));
    return SWindow::HandleSwndMessage(msg, wParam, lParam, result);
  }
  std::vector<int> deltas;
};

// The panel sits inside a WheelSink, which sits inside the host, so a wheel message the panel
// hands to its parent is recorded in sink->deltas. Tests call Range first, then drive the panel by
// direct calls or messages and read its position back.
class PanelTest : public OrielAppTest {
 protected:
  void SetUp() override {
    OrielAppTest::SetUp();
    ASSERT_EQ(app->LoadSystemResources(BundleProvider()) & 1, 0);
    host = new SwndTestHost(300, 300);
    sink = new WheelSink;
    host->AttachChild(sink);
    sink->CreateChildrenFromString(L"<div pos='0,0,100,200'/>");
    panel = static_cast<SPanel*>(sink->GetRelative(GSW_FIRSTCHILD));
    // The layout gives the panel its 100 x 200 rectangle, from which the expected coordinates in
    // these tests are worked out.
    host->ApplyLayout();
    panel->ShowScrollBar(SPanel::kBarVert, TRUE);
  }
  // The host is destroyed and released while the application object still exists; the base class
  // is torn down last.
  void TearDown() override {
    host->SendSwndMessage(SWM_DESTROY);
    host->Release();
    OrielAppTest::TearDown();
  }
  // Sets range, page and position in one call. The highest reachable position is maximum - page +
  // 1, so Range(0, 99, 10) scrolls from 0 to 90.
  void Range(int minimum, int maximum, int page, int pos = 0, bool vertical = true) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = minimum;
    si.nMax = maximum;
    si.nPage = page;
    si.nPos = pos;
    panel->SetBarInfo(si, vertical);
  }
  static int Top(const RECT& rc) { return rc.top; }
  SwndTestHost* host = nullptr;
  WheelSink* sink = nullptr;
  SPanel* panel = nullptr;
};

TEST_F(PanelTest, BarAndPartGeometry) {
  ASSERT_EQ(panel->GetScrollBarWidth(), kBar);
  EXPECT_EQ(panel->ClientRect().right, 100 - kBar);
  const RECT bar = panel->GetBarRect(true);
  EXPECT_EQ(bar.left, 100 - kBar);
  EXPECT_EQ(bar.bottom, 200);
  Range(0, 99, 10, 45);
  const int rail = 200 - 2 * kBar;  // 168: thumb 168 × 10 ÷ 100 = 16, raised to 18
  const RECT thumb = panel->GetPartRect(true, SPanel::kPartThumb);
  EXPECT_EQ(thumb.bottom - thumb.top, 18);
  // The thumb travels 168 - 18 = 150 pixels over 90 positions, so position 45 puts its top at 16 +
  // 150 * 45 / 90 = 91. Multiplying before dividing keeps the integer result exact.
  EXPECT_EQ(thumb.top, kBar + (rail - 18) * 45 / 90);
  EXPECT_EQ(panel->GetPartRect(true, SPanel::kPartPageUp).bottom, thumb.top);
  EXPECT_EQ(panel->GetPartRect(true, SPanel::kPartPageDown).top, thumb.bottom);

  struct Hit {
    POINT pt;
    int part;
    bool vertical;
  };
  // With the thumb at 91 to 109, y = 30 falls on the rail above it and y = 150 on the rail below.
  // The arrows take the first and last 16 pixels, and x = 50 is left of the bar, which starts at
  // 84.
  for (const Hit& h : {Hit{{90, 5}, SPanel::kPartLineUp, true}, Hit{{90, 195}, SPanel::kPartLineDown, true},
                       Hit{{90, thumb.top + 2}, SPanel::kPartThumb, true}, Hit{{90, 30}, SPanel::kPartPageUp, true},
                       Hit{{90, 150}, SPanel::kPartPageDown, true}, Hit{{50, 50}, SPanel::kPartNone, false}}) {
    const SPanel::HitInfo got = panel->HitTest(h.pt);
    EXPECT_EQ(got.part, h.part) << h.pt.y;
    EXPECT_EQ(got.vertical, h.vertical) << h.pt.y;
  }

  // Both bars: the vertical one stops above the horizontal one.
  panel->ShowScrollBar(SPanel::kBarHorz, TRUE);
  EXPECT_EQ(panel->GetBarRect(true).bottom, 200 - kBar);
  EXPECT_EQ(panel->GetBarRect(false).right, 100 - kBar);
  EXPECT_EQ(panel->ClientRect().bottom, 200 - kBar);
}

TEST_F(PanelTest, AShortBarHasNoThumbButItsArrowsWork) {
  // A height of 42 leaves a rail of 10 pixels between the arrows, less than the 18 a thumb needs,
  // so the thumb gets no height at all.
  panel->Move(new RECT{0, 0, 100, 2 * kBar + 10});
  Range(0, 99, 10);
  const RECT thumb = panel->GetPartRect(true, SPanel::kPartThumb);
  EXPECT_EQ(thumb.bottom - thumb.top, 0);
  EXPECT_TRUE(panel->HandleScrollCode(true, SB_LINEDOWN, 0));
  EXPECT_EQ(panel->GetScrollPos(true), 10);
}

TEST_F(PanelTest, ScrollRequestsAreClamped) {
  Range(0, 99, 10);
  struct Step {
    int code, position, expected;
    bool moved;
  };
  // The steps run in order on one panel, each starting where the last one stopped, so reordering
  // them changes the expected values. A line and a page are both 10 here. The result is true only
  // when the position changed: SB_LINEDOWN at 90 returns false. The last step sends a code that
  // names no scroll action.
  const Step steps[] = {
      {SB_BOTTOM, 0, 90, true},          {SB_LINEDOWN, 0, 90, false},   {SB_PAGEUP, 0, 80, true},
      {SB_THUMBPOSITION, 500, 90, true}, {SB_THUMBTRACK, -20, 0, true}, {SB_LINEUP, 0, 0, false},
      {SB_PAGEDOWN, 0, 10, true},        {SB_TOP, 0, 0, true},          {9, 0, 0, false},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(panel->HandleScrollCode(true, s.code, s.position), s.moved) << s.code;
    EXPECT_EQ(panel->GetScrollPos(true), s.expected) << s.code;
  }
  // A page of 0 keeps positions inside the range.
  Range(5, 50, 0, 5);
  EXPECT_TRUE(panel->HandleScrollCode(true, SB_THUMBPOSITION, 30));
  EXPECT_EQ(panel->GetScrollPos(true), 30);
  panel->HandleScrollCode(true, SB_THUMBPOSITION, 80);
  // With no page the limit is the maximum itself; maximum - page + 1 would give 51, one past the
  // range.
  EXPECT_EQ(panel->GetScrollPos(true), 50);
  panel->HandleScrollCode(true, SB_THUMBPOSITION, -3);
  EXPECT_EQ(panel->GetScrollPos(true), 5);
  // SetScrollPos clamps the same way.
  Range(0, 99, 10);
  EXPECT_TRUE(panel->SetScrollPos(true, 1000, TRUE));
  EXPECT_EQ(panel->GetScrollPos(true), 90);
  // 95 is clamped to 90, where the panel already stands, so the call reports no change.
  EXPECT_FALSE(panel->SetScrollPos(true, 95, TRUE));
}

// The highest position is 109 - 10 + 1 = 100. The thumb must touch the up arrow at 10 and the down
// arrow at 100, which holds only if the minimum is subtracted before scaling.
TEST_F(PanelTest, ANonZeroMinimumPlacesTheThumbFromTheMinimum) {
  Range(10, 109, 10, 10);
  const RECT first = panel->GetPartRect(true, SPanel::kPartThumb);
  EXPECT_EQ(first.top, kBar);
  panel->HandleScrollCode(true, SB_BOTTOM, 0);
  EXPECT_EQ(panel->GetScrollPos(true), 100);
  EXPECT_EQ(panel->GetPartRect(true, SPanel::kPartThumb).bottom, 200 - kBar);
}

TEST_F(PanelTest, DraggingTheThumbPastTheRailEndStopsAtTheMaximum) {
  Range(0, 9999, 100);
  const RECT thumb = panel->GetPartRect(true, SPanel::kPartThumb);
  // The press lands 5 pixels below the thumb's top. Later moves are measured from this point, so
  // the thumb does not jump to the pointer.
  const POINT start{90, thumb.top + 5};
  panel->SendSwndMessage(WM_NCLBUTTONDOWN, 0, MAKELPARAM(start.x, start.y));
  EXPECT_EQ(panel->GetDragMode(), 1);
  EXPECT_TRUE(panel->IsNonClientPoint(POINT{10, 10}));  // a drag keeps every move
  // Rail 168, drag thumb 18: 75 pixels are half of the travel.
  panel->SendSwndMessage(WM_NCMOUSEMOVE, MK_LBUTTON, MAKELPARAM(start.x, start.y + 75));
  const int middle = panel->GetScrollPos(true);
  // The top position is 9999 - 100 + 1 = 9900, and 75 of the 150 pixels of travel give 9900 * 75 /
  // 150 = 4950.
  EXPECT_EQ(middle, 4950);
  EXPECT_EQ(panel->GetBarInfo(true).nTrackPos, middle);
  panel->SendSwndMessage(WM_NCMOUSEMOVE, MK_LBUTTON, MAKELPARAM(start.x, start.y + 5000));
  EXPECT_EQ(panel->GetScrollPos(true), 9900);
  panel->SendSwndMessage(WM_NCLBUTTONUP, 0, MAKELPARAM(start.x, start.y + 5000));
  EXPECT_EQ(panel->GetDragMode(), 0);
  // nTrackPos follows the position during a drag and is -1 when none is under way.
  EXPECT_EQ(panel->GetBarInfo(true).nTrackPos, -1);
  EXPECT_EQ(panel->GetPartRect(true, SPanel::kPartThumb).bottom, 200 - kBar);
  EXPECT_EQ(host->GetCapture(), 0u);
}

// Timer messages are sent by hand, so the test does not wait for real delays. The press itself
// scrolls one line at once, before any tick.
TEST_F(PanelTest, ArrowsRepeatOnTheirTimersUntilRelease) {
  Range(0, 999, 100);
  panel->SendSwndMessage(WM_NCLBUTTONDOWN, 0, MAKELPARAM(90, 195));
  EXPECT_EQ(panel->GetScrollPos(true), 10);
  panel->SendSwndMessage(WM_TIMER, SPanel::kTimerFirstRepeat);
  EXPECT_EQ(panel->GetScrollPos(true), 20);
  panel->SendSwndMessage(WM_TIMER, SPanel::kTimerRepeat);
  panel->SendSwndMessage(WM_TIMER, SPanel::kTimerRepeat);
  EXPECT_EQ(panel->GetScrollPos(true), 40);
  // The repeat acts on the part under the mouse: the rail below the thumb.
  panel->SendSwndMessage(WM_NCMOUSEMOVE, MK_LBUTTON, MAKELPARAM(90, 150));
  panel->SendSwndMessage(WM_TIMER, SPanel::kTimerRepeat);
  // At position 40 the thumb ends near y = 40, so y = 150 is on the rail below it and the tick
  // adds a page of 100 instead of a line of 10.
  EXPECT_EQ(panel->GetScrollPos(true), 140);
  panel->SendSwndMessage(WM_NCLBUTTONUP, 0, MAKELPARAM(90, 150));
  panel->SendSwndMessage(WM_TIMER, SPanel::kTimerRepeat);  // a tick already queued
  EXPECT_EQ(panel->GetScrollPos(true), 140);
}

// One line takes a delta of 120, and what is left over is carried to the next message. The calls
// build on each other: 250 scrolls two lines up and leaves 10, which the last call relies on.
TEST_F(PanelTest, WheelKeepsItsRemainderAndPassesWhatItCannotUseToTheParent) {
  Range(0, 99, 10);
  auto wheel = [&](short delta) { panel->SendSwndMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(20, 20)); };
  wheel(-60);
  EXPECT_EQ(panel->GetScrollPos(true), 0);
  EXPECT_EQ(panel->GetWheelRemainder(), -60);
  wheel(-60);
  EXPECT_EQ(panel->GetScrollPos(true), 10);  // one line of "scrollSpeed" 10
  EXPECT_EQ(panel->GetWheelRemainder(), 0);
  wheel(-360);
  EXPECT_EQ(panel->GetScrollPos(true), 40);
  wheel(250);
  EXPECT_EQ(panel->GetScrollPos(true), 20);
  EXPECT_EQ(panel->GetWheelRemainder(), 10);
  // A partial notch is kept by the panel, not passed on, so the parent has seen nothing so far.
  EXPECT_TRUE(sink->deltas.empty());
  // Eight lines asked, six possible: two go up to the parent.
  panel->HandleScrollCode(true, SB_THUMBPOSITION, 30);
  wheel(-120 * 8 - 10);  // with the remainder of 10, exactly eight
  EXPECT_EQ(panel->GetScrollPos(true), 90);
  // -970 plus the remainder of 10 is -960, or eight lines. From 30 to 90 takes six; the other two
  // reach the parent as one message of 2 * -120.
  EXPECT_EQ(sink->deltas, std::vector<int>{-240});
}

TEST_F(PanelTest, AttributesSetTheBarWidthLineSizeAndRefuseAForeignSkin) {
  EXPECT_EQ(panel->ApplyAttribute(SStringW(L"sbWid"), SStringW(L"10"), FALSE), S_OK);
  EXPECT_EQ(panel->GetScrollBarWidth(), 10);
  // A skin of another kind is refused with E_FAIL, while the scroll-bar skin is accepted.
  EXPECT_EQ(panel->ApplyAttribute(SStringW(L"sbSkin"), SStringW(L"_skin.sys.border"), FALSE), E_FAIL);
  EXPECT_EQ(panel->ApplyAttribute(SStringW(L"sbSkin"), SStringW(L"_skin.sys.scrollbar"), FALSE), S_OK);
  panel->ApplyAttribute(SStringW(L"scrollSpeed"), SStringW(L"7"), FALSE);
  Range(0, 99, 10);
  panel->HandleScrollCode(true, SB_LINEDOWN, 0);
  EXPECT_EQ(panel->GetScrollPos(true), 7);
  panel->ApplyAttribute(SStringW(L"sbEnable"), SStringW(L"1"), FALSE);
  EXPECT_FALSE(panel->IsScrollBarEnable(true));
  // The bar is now 10 wide, so this point is on its down arrow; an enabled bar would move to 14.
  panel->SendSwndMessage(WM_NCLBUTTONDOWN, 0, MAKELPARAM(95, 195));  // a disabled bar ignores presses
  EXPECT_EQ(panel->GetScrollPos(true), 7);
}

TEST_F(PanelTest, PaintsItsBarsThroughTheSkin) {
  Range(0, 99, 10);
  host->Paint();
  // The rail cell of the built-in skin is not white; the client stays white.
  const uint32_t rail = Pixel(host->Target(), 100 - kBar / 2, 150);
  EXPECT_NE(rail & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(Pixel(host->Target(), 40, 150) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
