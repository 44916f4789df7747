// The slider's geometry, its clamps and events, and what it draws, on a
// headless host fed the container's mouse messages.
#include "support/oriel/OrielAppTest.h"
#include "support/oriel/SwndTestHost.h"
#include "control/SSliderBar.h"
#include "slider_test_skins.h"

namespace {

// Skin colours (0xAABBGGRR) and the pixels they read back as (0xAARRGGBB).
constexpr COLORREF kRail = 0xFF808080, kFill = 0xFF00FF00, kThumb = 0xFF0000FF, kThumbHot = 0xFFFF0000,
                   kThumbDrag = 0xFF00FFFF;
// Only the thumb's value differs from its COLORREF above, because swapping the red and blue bytes
// leaves grey and green unchanged.
constexpr uint32_t kRailPx = 0xFF808080, kFillPx = 0xFF00FF00, kThumbPx = 0xFFFF0000, kWhitePx = 0xFFFFFFFF;

// Builds each slider from XML on a 200 x 60 host, with skins that are plain colour blocks, so a
// pixel's colour tells which part was drawn there. Position events collect in one list shared by
// all the sliders a test makes.
class SliderBarTest : public OrielAppTest {
 protected:
  void SetUp() override {
    OrielAppTest::SetUp();
    skins = new BlockSkinPool;
    thumb = skins->Add(L"t_thumb", SIZE{12, 12}, {kThumb, kThumbHot, kThumbDrag, kThumb});
    skins->Add(L"t_rail", SIZE{12, 4}, {kRail});
    skins->Add(L"t_fill", SIZE{12, 4}, {kFill});
    host = new SwndTestHost(200, 60);
  }
  // The host is released before the skins are deleted, so the sliders on it never outlive the pool
  // they draw from.
  void TearDown() override {
    host->SendSwndMessage(2);
    host->Release();
    delete skins;
    OrielAppTest::TearDown();
  }
  // The extra attributes come last in the element, so a second pos replaces the default one, as
  // the vertical case relies on. The handler is attached after creation and the first paint, so
  // the list holds only what happens afterwards.
  SSliderBar* Make(const wchar_t* extra = L"") {
    SStringW xml;
    xml.Format(L"<sliderbar pos='0,0,120,20' thumbSkin='t_thumb' bkgndSkin='t_rail' posSkin='t_fill' %ls/>", extra);
    auto* s = static_cast<SSliderBar*>(host->CreateChildrenFromString(xml));
    host->Paint();
    s->SubscribeEvent(EventSliderPos::EventID, [this](EventArgs* e) {
      events.push_back(static_cast<EventSliderPos*>(e)->nPos);
      return true;
    });
    return s;
  }
  // Every message but the button release carries MK_LBUTTON, even a plain hover move. MAKELPARAM
  // keeps 16 bits of each coordinate, so -80 travels as 65456 and comes back negative only if the
  // receiver reads it as signed.
  void Mouse(UINT msg, int x, int y) {
    host->DispatchFrameMessage(msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
  }
  // Reads what was last painted, so a test calls host->Paint() after a change before looking at
  // pixels.
  uint32_t At(int x, int y) { return Pixel(host->Target(), x, y); }

  BlockSkinPool* skins = nullptr;
  BlockSkin* thumb = nullptr;
  SwndTestHost* host = nullptr;
  std::vector<int> events;
};

// The thumb travels 120 - 12 = 108 pixels, so value 50 of 0 to 100 starts it at 108 × 50 / 100 =
// 54. For 25 in -100 to 100 it is 108 × 125 / 200 = 67.5, cut to 67. The fill ends at the thumb's
// centre, 54 + 6 = 60, and the rail is inset by half a thumb, 6, unless thumbInRail is set.
TEST_F(SliderBarTest, PartsAlongAndAcrossTheAxis) {
  struct Case {
    const wchar_t* attrs;
    int part;
    RECT expected;
  };
  // 120 x 20, thumb 12 x 12, rail 4 high: the band is 12 high (rows 4-16),
  // rail, fill and background narrowed to rows 8-12.
  const Case cases[] = {
      {L"value='50'", SSliderBar::kPartThumb, {54, 4, 66, 16}},
      {L"value='50'", SSliderBar::kPartPos, {6, 8, 60, 12}},
      {L"value='50'", SSliderBar::kPartRail, {6, 8, 114, 12}},
      {L"value='50'", SSliderBar::kPartBkgnd, {6, 8, 114, 12}},
      {L"value='0'", SSliderBar::kPartThumb, {0, 4, 12, 16}},
      {L"value='100'", SSliderBar::kPartThumb, {108, 4, 120, 16}},
      {L"value='50' thumbInRail='1'", SSliderBar::kPartPos, {0, 8, 60, 12}},
      {L"value='50' thumbInRail='0x1'", SSliderBar::kPartBkgnd, {0, 8, 120, 12}},
      {L"value='25' min='-100' max='100'", SSliderBar::kPartThumb, {67, 4, 79, 16}},
      // Vertical: the axis is the height, the band the width.
      {L"value='50' vertical='1' pos='0,0,20,120'", SSliderBar::kPartThumb, {4, 54, 16, 66}},
      // Equal bounds: the thumb rests at the start.
      {L"min='5' max='5' value='5'", SSliderBar::kPartThumb, {0, 4, 12, 16}},
  };
  for (const Case& c : cases) {
    SSliderBar* s = Make(c.attrs);
    const RECT rc = s->GetPartRect(c.part);
    EXPECT_TRUE(EqualRect(&rc, &c.expected)) << XmlUtf8(c.attrs).c_str() << " part " << c.part << ": " << rc.left << ","
                                             << rc.top << "," << rc.right << "," << rc.bottom;
    // Removed so that the next case's slider is alone on the host.
    host->DeleteChild(s);
  }
}

TEST_F(SliderBarTest, HitTestPrefersTheThumbThenTheFillThenTheRail) {
  SSliderBar* s = Make(L"value='50'");
  EXPECT_EQ(s->HitTest(POINT{60, 10}), SSliderBar::kPartThumb);
  EXPECT_EQ(s->HitTest(POINT{60, 5}), SSliderBar::kPartThumb);  // above the rail, inside the thumb
  // This point lies in both the fill (6 to 60) and the rail (6 to 114), so the fill has to be
  // tested first.
  EXPECT_EQ(s->HitTest(POINT{30, 10}), SSliderBar::kPartPos);
  EXPECT_EQ(s->HitTest(POINT{90, 10}), SSliderBar::kPartRail);
  EXPECT_EQ(s->HitTest(POINT{90, 5}), SSliderBar::kPartNone);
  // Left of the rail, which begins at 6, and clear of the thumb at 54.
  EXPECT_EQ(s->HitTest(POINT{2, 10}), SSliderBar::kPartNone);
}

TEST_F(SliderBarTest, ClicksJumpAndDragsClampWithOneEventPerChange) {
  SSliderBar* s = Make(L"value='50'");
  // The rail's far end: 101 × 108 / 108 is one past the maximum, clamped.
  Mouse(WM_LBUTTONDOWN, 113, 10);
  EXPECT_EQ(s->GetValue(), 100);
  EXPECT_EQ(events, std::vector<int>{100});
  EXPECT_TRUE(s->IsDragging());
  EXPECT_EQ(host->GetCapture(), s->GetHandle());
  Mouse(WM_MOUSEMOVE, 150, 10);  // past the end: no change, no event
  Mouse(WM_MOUSEMOVE, 190, 10);
  EXPECT_EQ(events.size(), 1u);
  // The distance counts from the press at 113 and the value 100 set there, not from the last move
  // at 190, which would give 101 × -131 / 108 and end at 0.
  Mouse(WM_MOUSEMOVE, 113 - 54, 10);  // 54 px back: 101 × -54 / 108 = -50
  EXPECT_EQ(s->GetValue(), 50);
  // 101 × -193 / 108 is -180, far below the minimum, so the value stops at 0 and the next move
  // further out adds no event.
  Mouse(WM_MOUSEMOVE, -80, 10);
  EXPECT_EQ(s->GetValue(), 0);
  Mouse(WM_MOUSEMOVE, -90, 10);
  EXPECT_EQ(events, (std::vector<int>{100, 50, 0}));
  Mouse(WM_LBUTTONUP, -90, 10);
  EXPECT_FALSE(s->IsDragging());
  EXPECT_EQ(host->GetCapture(), 0u);

  // Pressing the thumb raises nothing until the value moves.
  events.clear();
  // At value 0 the thumb covers 0 to 12, so this presses its centre and the value does not jump.
  Mouse(WM_LBUTTONDOWN, 6, 10);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(s->IsDragging());
  Mouse(WM_MOUSEMOVE, 6, 10);
  EXPECT_TRUE(events.empty());
  Mouse(WM_MOUSEMOVE, 17, 10);  // 11 px: 101 × 11 / 108 = 10
  EXPECT_EQ(events, std::vector<int>{10});
  Mouse(WM_LBUTTONUP, 17, 10);
  EXPECT_EQ(s->GetValue(), 10);
}

TEST_F(SliderBarTest, SetValueClampsAndRaisesNothing) {
  SSliderBar* s = Make(L"value='500'");
  EXPECT_EQ(s->GetValue(), 500);  // attributes are stored as given
  // A clamped value still returns true, so the result does not reveal that 250 became 100.
  EXPECT_TRUE(s->SetValue(250));
  EXPECT_EQ(s->GetValue(), 100);
  EXPECT_TRUE(s->SetValue(-3));
  EXPECT_EQ(s->GetValue(), 0);
  EXPECT_TRUE(events.empty());
}

// With max equal to min there is no range to divide by, so neither a press on the rail nor a drag
// of the thumb may change the value or start dragging. The 9 stays although it lies outside the
// bounds.
TEST_F(SliderBarTest, EqualBoundsShowTheThumbAtTheStartAndIgnoreTheMouse) {
  SSliderBar* s = Make(L"min='7' max='7' value='9'");
  host->Paint();
  EXPECT_EQ(At(6, 6), kThumbPx);
  EXPECT_EQ(At(30, 10), kRailPx);  // no fill although the value is not the minimum
  Mouse(WM_LBUTTONDOWN, 90, 10);
  Mouse(WM_MOUSEMOVE, 100, 10);
  Mouse(WM_LBUTTONUP, 100, 10);
  Mouse(WM_LBUTTONDOWN, 6, 10);
  Mouse(WM_MOUSEMOVE, 60, 10);
  Mouse(WM_LBUTTONUP, 60, 10);
  EXPECT_EQ(s->GetValue(), 9);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(s->IsDragging());
}

TEST_F(SliderBarTest, DrawsTheFillOnlyAboveTheMinimumAndTheThumbByState) {
  SSliderBar* s = Make(L"value='0'");
  host->Paint();
  EXPECT_EQ(At(30, 10), kRailPx);
  // Row 5 is inside the thumb (4 to 16) but above the rail (8 to 12), so only the thumb can colour
  // it.
  EXPECT_EQ(At(6, 5), kThumbPx);
  EXPECT_EQ(At(30, 5), kWhitePx);
  s->SetValue(50);
  host->Paint();
  EXPECT_EQ(At(30, 10), kFillPx);
  EXPECT_EQ(At(80, 10), kRailPx);
  EXPECT_EQ(At(60, 5), kThumbPx);

  // Hovering the thumb draws state 1, dragging it state 2.
  thumb->drawn.clear();
  // The move carries the button flag but no press came before it, so it counts as hovering and not
  // as a drag.
  Mouse(WM_MOUSEMOVE, 60, 10);
  EXPECT_EQ(s->GetHoverPart(), SSliderBar::kPartThumb);
  host->Paint();
  ASSERT_FALSE(thumb->drawn.empty());
  EXPECT_EQ(thumb->drawn.back(), 1);
  Mouse(WM_LBUTTONDOWN, 60, 10);
  host->Paint();
  EXPECT_EQ(thumb->drawn.back(), 2);
  // The pointer is still over the thumb, so ending the drag returns to the hover state, not the
  // normal one.
  Mouse(WM_LBUTTONUP, 60, 10);
  host->Paint();
  EXPECT_EQ(thumb->drawn.back(), 1);
  // Outside the slider's 120 x 20 area, which must clear the hover part.
  Mouse(WM_MOUSEMOVE, 190, 50);
  host->Paint();
  EXPECT_EQ(thumb->drawn.back(), 0);
  EXPECT_EQ(s->GetHoverPart(), SSliderBar::kPartNone);
}

// Created without Make, whose fixed pos would set the size. The height is the larger of the
// thumb's 12 and the rail's 4, while the width of 100 comes from neither skin, both being 12 wide.
TEST_F(SliderBarTest, DesiredSizeAndClassNames) {
  SSliderBar* s = static_cast<SSliderBar*>(host->CreateChildrenFromString(
      L"<sliderbar thumbSkin='t_thumb' bkgndSkin='t_rail' pos='0,0' width='wrapContent' height='wrapContent'/>"));
  ASSERT_NE(s, nullptr);
  const SIZE size = s->MeasureDesiredSize(-1, -1);
  EXPECT_EQ(size.cx, 100);
  EXPECT_EQ(size.cy, 12);
  EXPECT_TRUE(s->IsClass(L"sliderbar"));
  EXPECT_TRUE(s->IsClass(L"progress"));
  EXPECT_TRUE(s->IsClass(L"window"));
  EXPECT_STREQ(s->GetObjectClass(), L"sliderbar");
}

}  // namespace
