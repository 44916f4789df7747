// Fonts by description relative to the UI definition's default font: the
// description rules, pooling, measuring alike through the render target and
// GDI at two scales, and a missing face.
#include <gtest/gtest.h>

#include <cmath>

#include "support/oriel/OrielAppTest.h"
#include "res.mgr/SFontPool.h"
#include "res.mgr/SResProviderFiles.h"
#include "res.mgr/SUiDef.h"

namespace {

class FontsTest : public OrielAppTest {
 protected:
  void TearDown() override {
    // A definition with defUnit dp changes the default layout unit outside the fixture, so px is
    // put back for the tests that follow.
    SLayoutSize::SetDefaultUnit(L"px");
    OrielAppTest::TearDown();
  }
  void Attach(const std::string& uidef) {
    // The member keeps the scratch folder alive after Attach returns. A second call replaces it,
    // so a test that still needs the first folder has to move it out beforehand.
    bundle = std::make_unique<ScratchBundle>("fonts");
    bundle->Write("uidef.xml", uidef);
    bundle->WriteIndex({{"uidef", "xml_init", "uidef.xml"}});
    IResProvider* p = nullptr;
    MakeResProvider(kResProviderFiles, &p);
    const std::wstring folder = bundle->WFolder();
    ASSERT_TRUE(p->Init(reinterpret_cast<WPARAM>(folder.c_str()), 0));
    app->AttachProvider(p, L"uidef:xml_init");
    p->Release();
  }
  uint32_t Style(const wchar_t* description, int scale) {
    // Takes the keys the font description does not know; they are dropped here because only the
    // style word is compared.
    SXmlDoc extra;
    return SFontPool::getSingleton().DescribeFont(description, scale, extra).style;
  }
  std::unique_ptr<ScratchBundle> bundle;
};

TEST_F(FontsTest, DescriptionRules) {
  Attach("<uidef><font face=\"微软雅黑\" size=\"14\" bold=\"1\"/><unit defUnit=\"dp\"/></uidef>");
  constexpr uint32_t kItalic = 1u << 16, kUnderline = 1u << 17, kBold = 1u << 18;
  // Every case starts from the definition's bold 14 in dp. At scale 150 the inherited 14 gives 21
  // and size:12 gives 18, while 12px ignores the scale; at 125 the 17.5 is cut to 17. The key
  // adding works on the inherited size, 14 + 2 = 16, and bold:no leaves bold on where bold:0 turns
  // it off.
  struct Case {
    const wchar_t* description;
    int scale;
    uint32_t size;
    // Bits that must all be present and bits that must all be absent; with both at 0 the case
    // checks the size alone.
    uint32_t set, clear;
  } cases[] = {
      {L"italic:1", 150, 21, kItalic | kBold, 0},
      {L"size:12", 150, 18, 0, 0},
      {L"size:12px", 150, 12, 0, 0},
      {L"size:16,size:20", 100, 16, 0, 0},  // the first occurrence wins
      {L"bold:0", 100, 14, 0, kBold},
      {L"bold:no", 100, 14, kBold, 0},
      {L"underline:1,italic:1", 100, 14, kUnderline | kItalic, 0},
      {L"", 125, 17, kBold, 0},
      {L"adding:2", 100, 16, 0, 0},
      {L"size,bold:0", 100, 14, 0, kBold},  // a part without a value is ignored
  };
  for (const Case& c : cases) {
    const uint32_t style = Style(c.description, c.scale);
    EXPECT_EQ(FontInfo::Size(style), c.size) << XmlUtf8(c.description).c_str();
    EXPECT_EQ(style & c.set, c.set) << XmlUtf8(c.description).c_str();
    EXPECT_EQ(style & c.clear, 0u) << XmlUtf8(c.description).c_str();
  }
  SFontPool& pool = SFontPool::getSingleton();
  // An explicit weight wins over bold:0, and the style word stores it divided by four: 700 / 4 =
  // 175. Without a weight, bold alone chooses between 700 and 400.
  IFont* heavy = pool.GetFontByDescription(L"weight:700,bold:0", 100);
  ASSERT_NE(heavy, nullptr);
  EXPECT_EQ(FontInfo::Weight4(Style(L"weight:700", 100)), 175u);
  EXPECT_EQ(heavy->LogFont()->lfWeight, 700);
  EXPECT_EQ(pool.GetFontByDescription(L"bold:1", 100)->LogFont()->lfWeight, 700);
  EXPECT_EQ(pool.GetFontByDescription(L"bold:0", 100)->LogFont()->lfWeight, 400);
  SXmlDoc extra;
  // The key is matched whatever its case, and the face name comes out in lower case.
  EXPECT_EQ(pool.DescribeFont(L"Face:Arial,shadow:2", 100, extra).strFace, L"arial");
  EXPECT_NE(XmlToString(extra.first_child(), "").Find(L"shadow=\"2\""), -1);  // unknown keys travel as properties
}

TEST_F(FontsTest, EqualDescriptionAndScaleShareOneFont) {
  Attach("<uidef><font face=\"微软雅黑\" size=\"14\"/></uidef>");
  SFontPool& pool = SFontPool::getSingleton();
  IFont* a = pool.GetFontByDescription(L"underline:1", 100);
  IFont* b = pool.GetFontByDescription(L"underline:1", 100);
  IFont* c = pool.GetFontByDescription(L"underline:1", 150);
  IFont* d = pool.GetFontByDescription(L"underline:1,name:other", 100);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(a, d);  // the name is part of the key
  // The holder has to end up with the pool's own pointers, both when described and after a
  // rescale; one that was never given a description stays null.
  SScaledFont holder;
  holder.SetDescription(L"underline:1", 100);
  EXPECT_EQ(holder.GetFont(), a);
  holder.Rescale(150);
  EXPECT_EQ(holder.GetFont(), c);
  SScaledFont empty;
  empty.Rescale(150);
  EXPECT_EQ(empty.GetFont(), nullptr);
}

TEST_F(FontsTest, ChineseTextMeasuresAlikeThroughTheTargetAndGdiAtTwoScales) {
  Attach("<uidef><font face=\"微软雅黑\" size=\"14\"/><unit defUnit=\"dp\"/></uidef>");
  const wchar_t* text = L"电脑录音软件";
  const int chars = 6;
  SIZE at[2];
  int index = 0;
  for (int scale : {100, 150}) {
    IFont* font = SFontPool::getSingleton().GetFontByDescription(L"face:微软雅黑,size:14", scale);
    ASSERT_NE(font, nullptr);
    IRenderTarget* rt = NewTarget(300, 60);
    rt->SelectObject(font, nullptr);
    SIZE viaTarget{};
    ASSERT_EQ(rt->MeasureText(text, -1, &viaTarget), S_OK);
    // Built from the font's own LOGFONT, so both measurements start from the same face and height.
    HFONT hf = CreateFontIndirectW(font->LogFont());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, hf);
    SIZE viaGdi{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, text, chars, &viaGdi));
    // The earlier font is selected back first, since GDI must not delete an object that is still
    // selected into a device context.
    SelectObject(dc, old);
    DeleteObject(hf);
    DeleteDC(dc);
    EXPECT_EQ(viaTarget.cx, viaGdi.cx) << scale;
    EXPECT_EQ(viaTarget.cy, viaGdi.cy) << scale;
    // Equal sizes would also pass if both were zero; six characters at size 14 must be wider than
    // 60 pixels.
    EXPECT_GT(viaTarget.cx, chars * 10);
    at[index++] = viaTarget;
  }
  // Glyph widths are rounded at each scale, so the ratio of 1.5 is allowed one pixel of error per
  // character.
  EXPECT_NEAR(at[1].cx, at[0].cx * 1.5, chars) << at[0].cx << " " << at[1].cx;
}

TEST_F(FontsTest, MissingFaceFallsBackAndStillRenders) {
  Attach("<uidef><font face=\"No Such Face Anywhere\" size=\"16\"/></uidef>");
  const FontInfo& def = SUiDef::CurrentInfo()->GetDefFontInfo();
  // The replacement is already made in the definition's default font, so the empty description
  // below inherits a usable face.
  EXPECT_EQ(def.strFace, L"宋体");
  IFont* font = SFontPool::getSingleton().GetFontByDescription(L"", 100);
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(font->LogFont()->lfFaceName, L"宋体");
  IRenderTarget* rt = NewTarget(120, 30, 0xFFFFFFFF);
  rt->SelectObject(font, nullptr);
  rt->SetTextColor(0xFF000000);
  RECT rc{0, 0, 120, 30};
  ASSERT_EQ(rt->DrawText(L"录音", -1, &rc, DT_LEFT | DT_TOP | DT_SINGLELINE), S_OK);
  // Counts pixels whose blue channel is below half; on a white target with black text these can
  // only come from drawn glyphs.
  int dark = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) dark += (Pixel(rt, x, y) & 0xFF) < 128;
  EXPECT_GT(dark, 20);
}

}  // namespace

// The font every host inherits (the empty description) is looked up once
// per scale; a definition with another default font gives its own.
TEST_F(FontsTest, TheDefaultFontIsKeptPerScaleUntilANewDefinitionChangesIt) {
  Attach("<uidef><font face=\"微软雅黑\" size=\"14\"/></uidef>");
  SFontPool& pool = SFontPool::getSingleton();
  IFont* at100 = pool.GetFontByDescription(SStringW(), 100);
  IFont* at150 = pool.GetFontByDescription(SStringW(), 150);
  ASSERT_NE(at100, nullptr);
  ASSERT_NE(at150, nullptr);
  // A negative lfHeight gives the character height rather than the cell height, so 14 at scale 150
  // reads -21.
  EXPECT_EQ(at100->LogFont()->lfHeight, -14);
  EXPECT_EQ(at150->LogFont()->lfHeight, -21);
  // The same pointer has to come back, even after another scale was asked for in between.
  EXPECT_EQ(pool.GetFontByDescription(SStringW(), 100), at100);
  EXPECT_EQ(pool.GetFontByDescription(SStringW(), 150), at150);

  const auto scratch = std::move(bundle);  // the first definition's files stay until the end
  Attach("<uidef><font face=\"微软雅黑\" size=\"16\" bold=\"1\"/></uidef>");
  IFont* bold = pool.GetFontByDescription(SStringW(), 100);
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(bold->LogFont()->lfHeight, -16);
  EXPECT_EQ(bold->LogFont()->lfWeight, 700);
  // Scale 150 was looked up under the first definition too, so -24 (16 * 1.5) shows that its kept
  // font was replaced as well, not just the one for 100.
  EXPECT_EQ(pool.GetFontByDescription(SStringW(), 150)->LogFont()->lfHeight, -24);
}
