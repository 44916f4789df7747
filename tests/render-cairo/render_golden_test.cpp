// Rendered pictures compared with golden images (tolerance for rasteriser
// and font-hinting noise): text layouts, nine-patch skins, gradients,
// anti-aliased rounded rectangles, alpha blending and the caret inversion.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <cwchar>
#include <vector>

#include "RenderPlugin.h"

namespace {

// Colours given to the target hold alpha in the top byte, then blue, green and red. These three
// have equal colour channels, so they read the same as the 0xAARRGGBB pixels that Pixel() returns.
constexpr COLORREF kWhite = 0xFFFFFFFF;
constexpr COLORREF kBlack = 0xFF000000;
constexpr COLORREF kGrey = 0xFFC0C0C0;

// Premultiplied BGRA from straight components.
uint32_t Pm(int a, int r, int g, int b) {
  // Each component is scaled by a / 255 with the fraction dropped, and packed as 0xAARRGGBB.
  // Pm(128, 255, 0, 0) gives 255 * 128 / 255 = 128, so 0x80800000. Arguments must lie in 0 to 255,
  // or they would spill into the neighbouring channel.
  return ((uint32_t)a << 24) | ((uint32_t)(r * a / 255) << 16) | ((uint32_t)(g * a / 255) << 8) |
         (uint32_t)(b * a / 255);
}

// Adds the two steps the golden tests share: a grey frame that makes a text box visible in the
// picture, and the comparison of a finished target with its golden image.
class RenderGolden : public RenderPluginTest {
 protected:
  void Outline(IRenderTarget* rt, const RECT& rc) {
    IPen* pen = nullptr;
    rt->CreatePen(PS_SOLID, kGrey, 1, &pen);
    IRenderObj* old = nullptr;
    rt->SelectObject(pen, &old);
    rt->DrawRectangle(&rc);
    // The earlier pen goes back before the new one is released, so the frame leaves the target's
    // pen selection as it found it.
    rt->SelectObject(old, nullptr);
    pen->Release();
  }
  void Check(IRenderTarget* rt, const char* name) {
    cairo_surface_t* s = SurfaceOf(rt);
    // The check does not stop the test on a mismatch, so the surface copy is still destroyed.
    EXPECT_TRUE(MatchesGolden(s, name));
    cairo_surface_destroy(s);
  }
};

TEST_F(RenderGolden, TextLatinAndChineseAlignedWrappedAndEllipsised) {
  IRenderTarget* rt = NewTarget(360, 230);
  rt->Clear(kWhite);
  rt->SelectObject(TestFont(16), nullptr);
  rt->SetTextColor(kBlack);
  struct Case {
    RECT rc;
    const wchar_t* text;
    UINT format;
  } cases[] = {
      {{10, 10, 350, 34}, L"Left 左对齐", DT_LEFT | DT_SINGLELINE | DT_VCENTER},
      {{10, 38, 350, 62}, L"Centre 居中 Text", DT_CENTER | DT_SINGLELINE | DT_VCENTER},
      {{10, 66, 350, 90}, L"Right 右对齐", DT_RIGHT | DT_SINGLELINE | DT_VCENTER},
      {{10, 96, 180, 220},
       L"Word wrapping breaks this line, 中文文本也会在合适的地方自动换行。",
       DT_LEFT | DT_WORDBREAK},
      {{190, 96, 350, 120}, L"An ellipsis cuts this long line at the end", DT_SINGLELINE | DT_END_ELLIPSIS},
      {{190, 126, 350, 150}, L"录音文件名称很长很长很长很长很长", DT_SINGLELINE | DT_END_ELLIPSIS | DT_VCENTER},
      {{190, 156, 350, 220}, L"&File && 设置", DT_CENTER | DT_SINGLELINE | DT_VCENTER},
  };
  // The frame is drawn from the case's own rectangle, and DrawText gets a copy because it takes a
  // rectangle it may write to. The length -1 means the text runs to its terminating zero.
  for (auto& c : cases) {
    Outline(rt, c.rc);
    RECT r = c.rc;
    ASSERT_EQ(rt->DrawText(c.text, -1, &r, c.format), S_OK);
  }
  Check(rt, "text_layouts");
}

TEST_F(RenderGolden, NinePatchSkinStretchedToThreeSizes) {
  // A 12 x 12 skin: 4-pixel dark border with transparent corners, light
  // centre, and a marker dot in the centre cell's corner.
  std::vector<uint32_t> px(12 * 12);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      // The corner test goes first because corner pixels also count as edge: (1, 1) is
      // transparent, (3, 0) is border and (5, 5) is centre.
      bool edge = x < 4 || x >= 8 || y < 4 || y >= 8;
      bool corner = (x < 2 || x >= 10) && (y < 2 || y >= 10);
      px[y * 12 + x] = corner ? 0 : edge ? Pm(255, 40, 90, 160) : Pm(255, 220, 230, 245);
    }
  // This is (4, 4), the first pixel inside the margins. Stretching enlarges it and tiling repeats
  // it, so the golden image tells the two modes apart.
  px[4 * 12 + 4] = Pm(255, 230, 40, 40);
  IBitmap* skin = NewBitmap(12, 12, px.data());
  IRenderTarget* rt = NewTarget(240, 110);
  rt->Clear(kWhite);
  RECT margins{4, 4, 4, 4};
  // The smallest size is 24 x 24; less the two 4-pixel margins, its 4 x 4 centre cell is stretched
  // to 16 x 16. The other sizes stretch it by different amounts across and down.
  RECT sizes[] = {{5, 5, 29, 29}, {40, 5, 110, 35}, {120, 5, 235, 105}};
  for (RECT& d : sizes)
    ASSERT_EQ(rt->DrawBitmap9Patch(&d, skin, nullptr, &margins, MakeExpandMode(EM_STRETCH, kFilterNone), 255), S_OK);
  // The 100 x 60 area leaves 92 x 52 inside the margins, which is 23 by 13 whole tiles of the
  // 4-pixel centre.
  RECT tiled{5, 45, 105, 105};
  ASSERT_EQ(rt->DrawBitmap9Patch(&tiled, skin, nullptr, &margins, MakeExpandMode(EM_TILE, kFilterNone), 255), S_OK);
  Check(rt, "nine_patch");
}

TEST_F(RenderGolden, Gradients) {
  IRenderTarget* rt = NewTarget(330, 170);
  rt->Clear(kWhite);
  // Each rectangle holds one gradient, with gaps of 5 pixels or more so that one spilling over its
  // bounds shows on white. b and f are drawn with an overall alpha below 255, f also ends in a
  // colour with alpha 0, and d and g pass kRenderNoColor as the middle colour.
  RECT a{5, 5, 80, 80}, b{85, 5, 160, 80}, c{165, 5, 240, 80}, d{245, 5, 320, 80};
  RECT e{5, 90, 80, 165}, f{85, 90, 160, 165}, g{165, 90, 320, 165};
  rt->GradientFill(&a, TRUE, 0xFF0000FF, 0xFFFF0000, 255);
  rt->GradientFill(&b, FALSE, 0xFF00FF00, 0xFFFF00FF, 128);
  rt->DrawGradient(&c, kGradientLinear, 0xFF0000FF, 0xFFFFFFFF, 0xFF00FF00, 45.f, 0.5f, 0.5f, 0, 255);
  rt->DrawGradient(&d, kGradientRadial, 0xFFFFFFFF, kRenderNoColor, 0xFF804000, 0.f, 0.5f, 0.5f, 37, 255);
  rt->DrawGradient(&e, kGradientSweep, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0.f, 0.5f, 0.5f, 0, 255);
  rt->DrawGradient(&f, kGradientRadial, 0xFF00FFFF, 0xFFFF00FF, 0x00FFFF00, 0.f, 0.3f, 0.3f, 50, 200);
  rt->DrawGradient(&g, kGradientLinear, 0xFF202020, kRenderNoColor, 0xFFE0E0E0, 0.f, 0.5f, 0.5f, 0, 255);
  Check(rt, "gradients");
}

TEST_F(RenderGolden, RoundedRectangleWithAntiAliasedEdge) {
  IRenderTarget* rt = NewTarget(160, 90);
  rt->Clear(0);  // transparent: the edge pixels carry partial alpha
  RECT fill{10, 10, 150, 80};
  rt->FillSolidRoundRect(&fill, POINT{14, 14}, 0xFF3C8CE6);
  IPen* pen = nullptr;
  rt->CreatePen(PS_SOLID, 0xFF1A3A66, 2, &pen);
  rt->SelectObject(pen, nullptr);
  rt->DrawRoundRect(&fill, POINT{14, 14});
  // The target holds its own reference to the selected pen, so only the creator's reference goes
  // here.
  pen->Release();
  // The edge is anti-aliased: some pixels along the curve are neither empty
  // nor opaque.
  int partial = 0;
  // The probes run from the rectangle's corner at (10, 10) to (23, 14), one row down for every
  // three columns. They start outside the curve and end inside the shape, so they have to cross
  // its edge.
  for (int i = 0; i < 14; ++i) {
    uint32_t p = Pixel(rt, 10 + i, 10 + i / 3);
    if ((p >> 24) > 0 && (p >> 24) < 255) ++partial;
  }
  EXPECT_GT(partial, 0);
  Check(rt, "round_rect");
}

TEST_F(RenderGolden, HalfTransparentBitmapBlendsOverBackground) {
  IRenderTarget* rt = NewTarget(120, 60);
  // Checkerboard background.
  for (int y = 0; y < 60; y += 10)
    for (int x = 0; x < 120; x += 10) {
      // Cells whose (x + y) / 10 is even are light. The cell at (10, 10) gives 2 and is light,
      // which the pixel check below relies on.
      RECT cell{x, y, x + 10, y + 10};
      rt->ClearRect(&cell, ((x + y) / 10) % 2 ? 0xFF404040 : 0xFFE0E0E0);
    }
  std::vector<uint32_t> px(40 * 40);
  // The stripes are 8 rows high, starting with red in rows 0 to 7 and then blue, all at alpha 128.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) px[y * 40 + x] = (y / 8) % 2 ? Pm(128, 0, 0, 255) : Pm(128, 255, 0, 0);
  IBitmap* bmp = NewBitmap(40, 40, px.data());
  RECT d1{10, 10, 50, 50};
  rt->DrawBitmapEx(&d1, bmp, nullptr, MakeExpandMode(EM_STRETCH, kFilterMedium), 255);
  // The same picture through a second target blended with alpha 128.
  IRenderTarget* layer = NewTarget(40, 40);
  RECT all{0, 0, 40, 40};
  layer->DrawBitmapEx(&all, bmp, nullptr, EM_NULL, 255);
  RECT d2{70, 10, 110, 50};
  rt->AlphaBlend(&d2, layer, &all, 128);
  // Source over: red at alpha 128 over light grey 0xE0.
  uint32_t p = Pixel(rt, 12, 12);  // a light cell under a red stripe
  // Target pixel (12, 12) shows bitmap pixel (2, 2), which is red. The background adds 224 * 127 /
  // 255 = 111, so red comes to 128 + 111 = 239 and blue to 111; the tolerance of 2 covers
  // rounding.
  EXPECT_NEAR((int)((p >> 16) & 0xFF), 128 + 0xE0 * 127 / 255, 2);
  EXPECT_NEAR((int)(p & 0xFF), 0xE0 * 127 / 255, 2);
  EXPECT_EQ(p >> 24, 255u);
  Check(rt, "alpha_blend");
}

TEST_F(RenderGolden, CaretInversionOnTranslucentBackground) {
  IRenderTarget* rt = NewTarget(100, 40);
  rt->Clear(0x80FF8000);  // half-transparent blue-ish
  rt->SelectObject(TestFont(16), nullptr);
  rt->SetTextColor(0xFFFFFFFF);
  RECT text{4, 4, 96, 36};
  rt->DrawText(L"Caret 光标", -1, &text, DT_SINGLELINE | DT_VCENTER);
  // Column 2 lies left of the text box, so this is plain background. The pixel read after the
  // inversion, (92, 30), lies inside the caret and beyond the short text, so both start from the
  // same colour.
  uint32_t before = Pixel(rt, 2, 20);
  RECT caret{92, 8, 94, 32};
  ASSERT_EQ(rt->BitBlt(&caret, nullptr, 0, 0, kRopDstInvert), S_OK);
  uint32_t after = Pixel(rt, 92, 30);
  // c' = A - c per channel, alpha kept.
  uint32_t a = before >> 24;
  EXPECT_EQ(after >> 24, a);
  EXPECT_EQ((after >> 16) & 0xFF, a - ((before >> 16) & 0xFF));
  EXPECT_EQ(after & 0xFF, a - (before & 0xFF));
  RECT block{2, 2, 20, 12};
  rt->BitBlt(&block, nullptr, 0, 0, kRopDstInvert);
  Check(rt, "caret_invert");
  // Inverting twice restores the pixels exactly.
  cairo_surface_t* once = SurfaceOf(rt);
  // A - (A - c) is c again, so the two calls must cancel without any rounding, and the whole 100 x
  // 40 picture of 4-byte pixels is compared byte for byte.
  rt->BitBlt(&caret, nullptr, 0, 0, kRopDstInvert);
  rt->BitBlt(&caret, nullptr, 0, 0, kRopDstInvert);
  cairo_surface_t* twice = SurfaceOf(rt);
  EXPECT_EQ(0, memcmp(cairo_image_surface_get_data(once), cairo_image_surface_get_data(twice), 100 * 40 * 4));
  cairo_surface_destroy(once);
  cairo_surface_destroy(twice);
}

}  // namespace

namespace {

// Tests the comparison itself: a copy of a golden image passes with slight noise and fails after a
// visible change, and the failure has to leave its picture on disk.
TEST(GoldenComparison, AMismatchFailsAndLeavesThePictureForALook) {
  // While goldens are being rewritten this picture must not become one.
  if (getenv("QUORVALE_WRITE_GOLDEN")) GTEST_SKIP() << "goldens are being written";
  cairo_surface_t* ref =
      cairo_image_surface_create_from_png((std::string(QUORVALE_GOLDEN_DIR) + "/round_rect.png").c_str());
  ASSERT_EQ(cairo_surface_status(ref), CAIRO_STATUS_SUCCESS);
  // The size has to equal that of the round_rect golden, since a different size fails before any
  // pixel is compared.
  cairo_surface_t* same = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 160, 90);
  cairo_t* cr = cairo_create(same);
  cairo_set_source_surface(cr, ref, 0, 0);
  cairo_paint(cr);
  // A few pixels of noise stay within the tolerance...
  cairo_set_source_rgba(cr, 1, 1, 1, 0.02);
  cairo_rectangle(cr, 0, 0, 160, 90);
  cairo_fill(cr);
  // The pictures a failure leaves go under a name of this test's own, so a
  // real round_rect failure's picture stays for a look.
  const std::string check = "golden-comparison-check";
  EXPECT_TRUE(MatchesGolden(same, "round_rect", 10, 0.003, check));
  // ...a visible change does not.
  cairo_set_source_rgb(cr, 1, 0, 0);
  // The square changes 20 * 20 = 400 pixels inside the filled shape, where the limit is 0.003 *
  // 160 * 90, cut to 43. Its size is also where the 400 in the expected message comes from.
  cairo_rectangle(cr, 60, 30, 20, 20);
  cairo_fill(cr);
  cairo_destroy(cr);
  const std::string out = std::string(QUORVALE_GOLDEN_OUT) + "/" + check + ".png";
  // A picture left by an earlier run would satisfy the check below, so it is removed before the
  // failing comparison.
  unlink(out.c_str());
  ::testing::AssertionResult r = MatchesGolden(same, "round_rect", 10, 0.003, check);
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("400 pixels differ"), std::string::npos) << r.message();
  cairo_surface_t* written = cairo_image_surface_create_from_png(out.c_str());
  EXPECT_EQ(cairo_surface_status(written), CAIRO_STATUS_SUCCESS) << "the rendered picture is left in " << out;
  cairo_surface_destroy(written);
  unlink(out.c_str());
  unlink((std::string(QUORVALE_GOLDEN_OUT) + "/" + check + ".rendered-vs-golden.png").c_str());
  cairo_surface_destroy(same);
  cairo_surface_destroy(ref);
}

}  // namespace
