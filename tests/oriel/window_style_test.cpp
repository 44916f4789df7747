// The window style: attributes and their results, the four-way sides, the
// draw-text format, per-state colours and fonts, and scaling.
#include <gtest/gtest.h>

#include "support/oriel/OrielAppTest.h"
#include "core/SwndStyle.h"
#include "render/IRender.h"

namespace {

// Feeds a window style attribute names and texts, as a layout would give them, and reads the
// parsed result back through the getters. The tests check the result code of each attribute, then
// what the style computes from several attributes together: sides, text format, colours, fonts.
// Attributes add up on one style object, so a test that needs a clean start makes a new one.
// Lengths and fonts also depend on the scale in force when they are read.
HRESULT Apply(SwndStyle& s, const wchar_t* name, const wchar_t* value, BOOL loading = TRUE) {
  return s.ApplyAttribute(SStringW(name), SStringW(value), loading);
}

TEST(WindowStyleTest, Defaults) {
  SwndStyle s;
  EXPECT_EQ(s.GetBkgndColor(), kRenderNoColor);
  EXPECT_EQ(s.GetBorderColor(), kRenderNoColor);
  EXPECT_TRUE(s.GetCursor() == L"arrow");
  EXPECT_EQ(s.GetAlpha(), 255);
  EXPECT_EQ(s.GetSepSpace(), 5);
  EXPECT_TRUE(s.IsBkgndBlend());
  EXPECT_FALSE(s.IsDotted());
  // 0x25 is DT_CENTER (1), DT_VCENTER (4) and DT_SINGLELINE (0x20), so an untouched style centres
  // both ways.
  EXPECT_EQ(s.GetDrawTextFormat(), 0x25u);
  EXPECT_EQ(s.GetStateCount(), 1);
  EXPECT_TRUE(s.IsClass(L"style"));
}

TEST(WindowStyleTest, AttributeResults) {
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    BOOL loading;
    // Attribute names match in any case but values do not: ALIGN=center is accepted, align=Center
    // is refused. For margin the code also depends on the loading flag, S_FALSE while loading and
    // S_OK afterwards.
    HRESULT result;
  } const cases[] = {
      {L"align", L"Center", TRUE, E_FAIL},  {L"ALIGN", L"center", TRUE, S_OK},
      {L"valign", L"centre", TRUE, E_FAIL}, {L"colorBkgnd", L"", TRUE, E_FAIL},
      {L"colorText", L"", TRUE, E_FAIL},    {L"colorBorder", L"#102030", TRUE, S_OK},
      {L"margin", L"1", TRUE, S_FALSE},     {L"margin", L"1", FALSE, S_OK},
      {L"padding", L"1", TRUE, S_FALSE},    {L"margin-x", L"1", TRUE, S_FALSE},
      {L"padding_left", L"1", TRUE, S_OK},  {L"cursor", L"hand", FALSE, S_FALSE},
      {L"dotted", L"3", TRUE, S_FALSE},     {L"trackMouseEvent", L"1", TRUE, S_FALSE},
      {L"alpha", L"0x80", TRUE, S_OK},      {L"bkgndBlend", L"0", TRUE, S_OK},
      {L"sepSpace", L"9", TRUE, S_OK},      {L"textMode", L"0x10", TRUE, S_OK},
      {L"pos", L"0,0", TRUE, E_NOTIMPL},
  };
  // One style takes every row in turn, so the checks after the loop see what all the accepted rows
  // left behind.
  SwndStyle s;
  for (const Case& c : cases)
    EXPECT_EQ(Apply(s, c.name, c.value, c.loading), c.result)
        << XmlUtf8(c.name).c_str() << "=" << XmlUtf8(c.value).c_str();
  EXPECT_EQ(s.GetAlpha(), 128);
  EXPECT_EQ(s.GetAlign(), SwndStyle::kAlignCenter);
  // The text is in red, green, blue order, while the stored value has red in the lowest byte and
  // full alpha on top: #102030 becomes 0xFF302010.
  EXPECT_EQ(s.GetBorderColor(), 0xFF302010u);
  EXPECT_TRUE(s.GetCursor() == L"hand");
  EXPECT_TRUE(s.IsDotted());
  EXPECT_TRUE(s.IsTrackMouse());
  EXPECT_FALSE(s.IsBkgndBlend());
  EXPECT_EQ(s.GetSepSpace(), 9);
  EXPECT_EQ(s.GetDrawTextFormat(), 0x10u) << "an explicit text mode wins";
}

TEST(WindowStyleTest, FourWaySides) {
  SwndStyle s;
  // With two parts the first sets left and right, the second top and bottom.
  Apply(s, L"margin", L"2,4");
  RECT m = s.GetScaledMargin();
  EXPECT_EQ(m.left, 2);
  EXPECT_EQ(m.top, 4);
  EXPECT_EQ(m.right, 2);
  EXPECT_EQ(m.bottom, 4);
  Apply(s, L"margin", L"7,8,9");  // three parts change nothing
  m = s.GetScaledMargin();
  EXPECT_EQ(m.left, 2);
  EXPECT_EQ(m.bottom, 4);
  Apply(s, L"padding", L"1dp,2dp,3dp,4px");
  // The scale is set after the padding was parsed, so the style must keep the units and scale on
  // reading.
  s.SetScale(150);
  const RECT p = s.GetScaledPadding();
  EXPECT_EQ(p.left, 2);  // floor(1.5 + 0.5)
  EXPECT_EQ(p.top, 3);
  // 3dp at 150 percent is 4.5, and floor(4.5 + 0.5) gives 5.
  EXPECT_EQ(p.right, 5);
  EXPECT_EQ(p.bottom, 4);  // pixels do not scale
  Apply(s, L"padding_top", L"10");
  // A number without a unit counts as pixels: it stays 10 at 150 percent.
  EXPECT_EQ(s.GetScaledPadding().top, 10);
}

TEST(WindowStyleTest, DrawTextFormat) {
  struct Case {
    const wchar_t* align;
    const wchar_t* valign;
    const wchar_t* dotted;
    UINT format;
  } const cases[] = {
      {L"center", L"middle", L"0", 0x25}, {L"center", L"middle", L"1", 0x8025}, {L"left", L"top", L"0", 0x0},
      {L"right", L"bottom", L"0", 0x2A},  {L"left", L"bottom", L"1", 0x8028},
  };
  for (const Case& c : cases) {
    // A fresh style for each row keeps the bits of one row out of the next.
    SwndStyle s;
    Apply(s, L"align", c.align);
    Apply(s, L"valign", c.valign);
    Apply(s, L"dotted", c.dotted);
    // Dotted adds DT_END_ELLIPSIS (0x8000). Right and bottom give 2 + 8 + 0x20 = 0x2A, while left
    // and top give 0, without the single-line bit.
    EXPECT_EQ(s.GetDrawTextFormat(), c.format) << XmlUtf8(c.align).c_str() << " " << XmlUtf8(c.valign).c_str();
  }
}

TEST(WindowStyleTest, ColoursPerState) {
  SwndStyle s;
  Apply(s, L"colorText", L"#000000");
  Apply(s, L"colorTextHover", L"#ff0000");
  EXPECT_EQ(s.GetTextColorForState(SwndStyle::kStateHover), 0xFF0000FFu);
  EXPECT_EQ(s.GetTextColorForState(SwndStyle::kStatePush), 0xFF000000u) << "unset push: normal";
  // Normal and hover make two; push only borrows the normal colour and adds nothing.
  EXPECT_EQ(s.GetStateCount(), 2);
  Apply(s, L"colorTextDisable", L"#808080");
  EXPECT_EQ(s.GetStateCount(), 3);
}

class WindowStyleFontTest : public OrielAppTest {};

TEST_F(WindowStyleFontTest, FontsPerStateFollowTheScale) {
  SwndStyle s;
  Apply(s, L"font", L"size:12dp");
  Apply(s, L"fontPush", L"size:12dp,bold:1");
  IFont* normal = s.GetFontForState(SwndStyle::kStateNormal);
  ASSERT_NE(normal, nullptr);
  EXPECT_EQ(s.GetFontForState(SwndStyle::kStateHover), normal) << "no hover font: the normal one";
  EXPECT_NE(s.GetFontForState(SwndStyle::kStatePush), normal);
  EXPECT_EQ(s.GetStateCount(), 2);
  // lfHeight may be negative, which in a LOGFONT means character height, so sizes are compared
  // without the sign. The number is taken before the scale changes.
  const LONG height100 = std::abs(normal->LogFont()->lfHeight);
  s.SetScale(150);
  IFont* scaled = s.GetFontForState(SwndStyle::kStateNormal);
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(std::abs(scaled->LogFont()->lfHeight), height100 * 3 / 2);
}

}  // namespace
