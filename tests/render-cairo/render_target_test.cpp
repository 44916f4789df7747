// Render target behaviour: text measuring agrees with drawing, the clip
// stack and viewport, the DC shares the target's pixels, regions, bitmaps.
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <thread>
#include <cwchar>
#include <vector>

#include "RenderPlugin.h"
#include "gdi/GdiCairo.h"

namespace {

// Bounding box of every pixel with alpha, or an empty rect.
RECT InkBox(cairo_surface_t* s) {
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  // The box starts inside out so that the first inked pixel sets all four sides. Right and bottom
  // are exclusive: a single pixel at (3, 4) gives {3, 4, 4, 5}. Without ink right stays 0 and the
  // empty rectangle is returned.
  RECT box{w, h, 0, 0};
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                  (size_t)y * cairo_image_surface_get_stride(s));
    for (int x = 0; x < w; ++x)
      if (row[x] >> 24) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  }
  return box.right > box.left ? box : RECT{0, 0, 0, 0};
}

// Compares whole rows including alpha, without any tolerance. The heights are checked here, but
// the callers have to pass surfaces of equal width and format.
bool SamePixels(cairo_surface_t* a, cairo_surface_t* b) {
  int h = cairo_image_surface_get_height(a);
  size_t n = (size_t)cairo_image_surface_get_stride(a) * h;
  return cairo_image_surface_get_height(b) == h &&
         memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b), n) == 0;
}

// Builds the failure text from the first eight differing positions and the total. The counter sits
// behind the && and so moves only on a pixel that differs.
std::string DiffText(cairo_surface_t* a, cairo_surface_t* b) {
  std::string out;
  int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a), n = 0;
  for (int y = 0; y < h; ++y) {
    auto* ra = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) +
                                                 (size_t)y * cairo_image_surface_get_stride(a));
    auto* rb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) +
                                                 (size_t)y * cairo_image_surface_get_stride(b));
    for (int x = 0; x < w; ++x)
      if (ra[x] != rb[x] && n++ < 8) out += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
  }
  return out + std::to_string(n) + " pixels differ";
}

using RenderTargetTest = RenderPluginTest;

struct MeasureCase {
  const wchar_t* text;
  UINT format;
  int width;  // the rectangle the caller measures in
};

// Measures each text, draws it clipped to the measured rectangle, then draws it on a second target
// with room to spare. Identical pictures mean the measured size cut nothing off and wrapped the
// lines as the drawing does.
TEST_F(RenderTargetTest, CalcRectMeasuresWhatDrawTextThenDraws) {
  const MeasureCase cases[] = {
      {L"Single line of Latin text", DT_SINGLELINE, 1000},
      {L"中文单行文本测量", DT_SINGLELINE | DT_VCENTER, 1000},
      {L"ab\ncd\nlonger third line", DT_LEFT, 1000},
      {L"Word wrapping inside a narrow box, with 中文 too", DT_WORDBREAK, 120},
      {L"Centred and wrapped words in a box", DT_WORDBREAK | DT_CENTER, 100},
      {L"An ellipsis shortens this line", DT_SINGLELINE | DT_END_ELLIPSIS, 90},
      {L"&Mnemonic && text", DT_SINGLELINE, 1000},
  };
  for (const MeasureCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format 0x" << std::hex << c.format);
    IRenderTarget* rt = NewTarget(400, 200);
    rt->SelectObject(TestFont(15), nullptr);
    rt->SetTextColor(0xFF000000);
    // The rectangle starts with no height and the full width allowed, and DT_CALCRECT writes the
    // measured size into it. A width of 1000 leaves the single-line cases unconstrained even
    // though the target is only 400 wide.
    RECT calc{20, 20, 20 + c.width, 20};
    ASSERT_EQ(rt->DrawText(c.text, -1, &calc, c.format | DT_CALCRECT), S_OK);
    EXPECT_GT(calc.right - calc.left, 0);
    EXPECT_GT(calc.bottom - calc.top, 0);
    EXPECT_LE(calc.right - calc.left, c.width);
    // Drawn into the measured rectangle (clipped to it)...
    RECT r = calc;
    rt->DrawText(c.text, -1, &r, c.format);
    cairo_surface_t* clipped = SurfaceOf(rt);
    // ...the text looks exactly as when nothing clips it: nothing was cut off
    // and no line broke differently.
    IRenderTarget* free = NewTarget(400, 200);
    free->SelectObject(TestFont(15), nullptr);
    free->SetTextColor(0xFF000000);
    RECT loose = calc;
    loose.bottom += 100;
    // Vertical centring is dropped because in a rectangle 100 pixels taller it would move the text
    // down by 50. The left, top and width stay as measured, so the text starts at the same place.
    free->DrawText(c.text, -1, &loose, (c.format & ~DT_VCENTER) | DT_NOCLIP);
    cairo_surface_t* unclipped = SurfaceOf(free);
    EXPECT_TRUE(SamePixels(clipped, unclipped)) << DiffText(clipped, unclipped) << " calc " << calc.left << ","
                                                << calc.top << "," << calc.right << "," << calc.bottom;
    RECT ink = InkBox(unclipped);
    // Glyph edges may reach one pixel past the measured width on either side, but no ink may leave
    // the measured height.
    EXPECT_GE(ink.left, calc.left - 1);
    EXPECT_LE(ink.right, calc.right + 1);
    EXPECT_GE(ink.top, calc.top);
    EXPECT_LE(ink.bottom, calc.bottom);
    cairo_surface_destroy(clipped);
    cairo_surface_destroy(unclipped);
  }
}

TEST_F(RenderTargetTest, LineHeightIsTheHeightOfAAndLinesAddUp) {
  IRenderTarget* rt = NewTarget(0, 0);
  rt->SelectObject(TestFont(16), nullptr);
  SIZE a{};
  ASSERT_EQ(rt->MeasureText(L"A", 1, &a), S_OK);
  EXPECT_GE(a.cy, 16);
  // The rectangle starts at (0, 0), so after measuring its right and bottom are the text's width
  // and height.
  RECT two{0, 0, 1000, 0};
  rt->DrawText(L"ab\ncd", -1, &two, DT_CALCRECT);
  EXPECT_EQ(two.bottom, 2 * a.cy);
  RECT one{0, 0, 1000, 0};
  // DT_SINGLELINE keeps the line feed from starting a second line, so only one line height is
  // measured.
  rt->DrawText(L"ab\ncd", -1, &one, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(one.bottom, a.cy);
  // The width is the wider of the two lines.
  SIZE ab{}, cd{};
  rt->MeasureText(L"ab", 2, &ab);
  rt->MeasureText(L"cd", 2, &cd);
  EXPECT_EQ(two.right, std::max(ab.cx, cd.cx));
  RECT empty{5, 5, 100, 100};
  rt->DrawText(L"", 0, &empty, DT_CALCRECT);
  // Empty text shrinks the rectangle to its own top-left corner at (5, 5), giving no width and no
  // height.
  EXPECT_EQ(empty.right, 5);
  EXPECT_EQ(empty.bottom, 5);
  // Chinese text measures in the CJK face, about one em per character.
  SIZE cjk{};
  rt->MeasureText(L"录音机", 3, &cjk);
  // Three characters of one em at 16 pixels make 48.
  EXPECT_NEAR(cjk.cx, 48, 3);
}

TEST_F(RenderTargetTest, ProgramFontNamesResolveToAnInstalledCjkFace) {
  // "微软雅黑" and "宋体" are not installed by those names; they still give
  // full-width Chinese glyphs rather than missing-glyph boxes.
  for (const wchar_t* face : {L"微软雅黑", L"宋体"}) {
    LOGFONTW lf{};
    lf.lfHeight = -20;
    wcscpy(lf.lfFaceName, face);
    IFont* font = nullptr;
    ASSERT_TRUE(factory->CreateFont(&font, lf));
    IRenderTarget* rt = NewTarget(0, 0);
    rt->SelectObject(font, nullptr);
    // The target keeps a reference to the selected font, so the creator's can go before measuring.
    font->Release();
    SIZE s{};
    rt->MeasureText(L"录音", 2, &s);
    // Two full-width characters at 20 pixels make 40; much narrower fallback glyphs would miss
    // this.
    EXPECT_NEAR(s.cx, 40, 3) << "face resolved badly for one of the program's names";
  }
}

// Each push combines a rectangle with the clip below it, and each pop brings the earlier clip
// back. Pixels show what a clip lets through, and GetClipBox shows its bounds.
TEST_F(RenderTargetTest, ClipStackCombinesAndPopsBack) {
  IRenderTarget* rt = NewTarget(40, 40);
  RECT all{0, 0, 40, 40}, left{0, 0, 20, 40}, top{0, 0, 40, 20}, spot{5, 5, 10, 10};
  rt->PushClipRect(&left, kCombineAnd);
  rt->PushClipRect(&top, kCombineAnd);    // top-left quarter
  rt->PushClipRect(&spot, kCombineDiff);  // minus a hole
  rt->FillSolidRect(&all, 0xFF0000FF);
  EXPECT_EQ(Pixel(rt, 2, 2), 0xFFFF0000u);  // red, as BGRA
  EXPECT_EQ(Pixel(rt, 7, 7), 0u);           // the hole
  EXPECT_EQ(Pixel(rt, 30, 2), 0u);
  EXPECT_EQ(Pixel(rt, 2, 30), 0u);
  RECT box{};
  rt->GetClipBox(&box);
  // The clip box is the bounds of the 20 x 20 quarter; the hole inside it does not change them.
  EXPECT_EQ(box.right, 20);
  EXPECT_EQ(box.bottom, 20);
  rt->PushClipRect(&spot, kCombineCopy);  // replaces the clip
  rt->FillSolidRect(&all, 0xFF00FF00);
  EXPECT_EQ(Pixel(rt, 7, 7), 0xFF00FF00u);
  // The earlier red is still here because the second fill reached only the spot.
  EXPECT_EQ(Pixel(rt, 2, 2), 0xFFFF0000u);
  int cookie = 0;
  rt->SaveClip(&cookie);
  rt->PushClipRect(&left, kCombineOr);
  // Restoring to the cookie removes the push made after SaveClip, so exactly the four earlier
  // pushes are left for the pops below.
  rt->RestoreClip(cookie);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rt->PopClip(), S_OK);
  EXPECT_NE(rt->PopClip(), S_OK) << "the base clip cannot be popped";
  rt->GetClipBox(&box);
  EXPECT_EQ(box.right, 40);
}

TEST_F(RenderTargetTest, ViewportOriginMovesDrawingAndClips) {
  IRenderTarget* rt = NewTarget(40, 40);
  // Logical (10, 10) now falls on device pixel (0, 0), so the clip from 10 to 12 lets through
  // device pixels 0 and 1.
  rt->SetViewportOrg(POINT{-10, -10});  // host coordinates of a window at (10, 10)
  RECT r{10, 10, 12, 12};
  rt->PushClipRect(&r, kCombineAnd);
  RECT big{0, 0, 40, 40};
  rt->FillSolidRect(&big, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(rt, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(rt, 1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(rt, 2, 2), 0u);
  RECT box{};
  rt->GetClipBox(&box);
  // The clip box comes back in logical coordinates, 10 to 12, while Pixel reads device pixels.
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.right, 12);
}

TEST_F(RenderTargetTest, PathClipKeepsDrawingInsideTheOval) {
  IRenderTarget* rt = NewTarget(40, 40);
  IPath* path = nullptr;
  ASSERT_TRUE(factory->CreatePath(&path));
  EXPECT_TRUE(path->IsEmpty());
  RECT oval{0, 0, 40, 40};
  path->AddOval(&oval, 5);
  EXPECT_FALSE(path->IsEmpty());
  rt->PushClipPath(path, kCombineAnd);
  rt->FillSolidRect(&oval, 0xFFFFFFFF);
  rt->PopClip();
  path->Release();
  EXPECT_EQ(Pixel(rt, 1, 1), 0u);
  EXPECT_EQ(Pixel(rt, 20, 20), 0xFFFFFFFFu);
  // Pixels on the curve are partly covered: the clip edge is anti-aliased.
  int partial = 0;
  // The diagonal runs from the empty corner to the centre and crosses the circle of radius 20 at
  // about 5.9, inside pixel (5, 5), so at least one probe meets a partly covered pixel.
  for (int i = 0; i < 20; ++i) {
    uint32_t a = Pixel(rt, i, i) >> 24;
    partial += a > 0 && a < 255;
  }
  EXPECT_GT(partial, 0);
}

// Paths pushed with a mode other than AND become pixel regions; only the
// pixels of the target count, however far the path reaches beyond it.
TEST_F(RenderTargetTest, PathClipsByModeCoverOnlyTheTargetsPixels) {
  IRenderTarget* rt = NewTarget(20, 20);
  RECT all{0, 0, 20, 20};
  IPath* huge = nullptr;
  ASSERT_TRUE(factory->CreatePath(&huge));
  // The rectangle covers far more than the 20 x 20 target, so taking it away from the clip leaves
  // nothing to draw on.
  RECT far{-200000, -200000, 200000, 200000};
  huge->AddRect(&far, 5);
  ASSERT_EQ(rt->PushClipPath(huge, kCombineDiff), S_OK);
  rt->FillSolidRect(&all, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(rt, 10, 10), 0u) << "everything was cut away";
  ASSERT_EQ(rt->PopClip(), S_OK);
  IPath* oval = nullptr;
  ASSERT_TRUE(factory->CreatePath(&oval));
  // This is a circle of radius 20 round (10, 10). The target's corners are only about 14.1 from
  // its centre, so the whole target lies inside and even pixel (19, 0) is filled.
  RECT inner{-10, -10, 30, 30};
  oval->AddOval(&inner, 5);
  ASSERT_EQ(rt->PushClipPath(oval, kCombineCopy), S_OK);
  rt->FillSolidRect(&all, 0xFFFFFFFF);
  rt->PopClip();
  EXPECT_EQ(Pixel(rt, 10, 10), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(rt, 19, 0), 0xFFFFFFFFu);
  huge->Release();
  oval->Release();
}

// A rounded clip path and a filled rounded rectangle are one shape: the same
// corners are cut, the same edge pixels partly covered.
TEST_F(RenderTargetTest, RoundedClipPathMatchesTheFilledRoundRect) {
  // Both shapes use the same box and the same unequal radii, 10 across and 8 down, so swapping the
  // two radii in one of them would show at the corners.
  RECT box{2, 3, 38, 27};
  IRenderTarget* filled = NewTarget(40, 30);
  ASSERT_EQ(filled->FillSolidRoundRect(&box, POINT{10, 8}, 0xFFFFFFFF), S_OK);
  IRenderTarget* clipped = NewTarget(40, 30);
  IPath* path = nullptr;
  ASSERT_TRUE(factory->CreatePath(&path));
  path->AddRoundRect(&box, 10, 8, 5);
  clipped->PushClipPath(path, kCombineAnd);
  RECT all{0, 0, 40, 30};
  clipped->FillSolidRect(&all, 0xFFFFFFFF);
  clipped->PopClip();
  path->Release();
  EXPECT_EQ(Pixel(filled, 2, 3) >> 24, 0u);  // corner cut away
  EXPECT_EQ(Pixel(filled, 20, 15), 0xFFFFFFFFu);
  int worst = 0;
  // Both pictures are white on transparent, so comparing alpha compares the coverage of each
  // pixel. A difference of 2 is allowed because filling and clipping may round it differently.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      worst = std::max(worst, std::abs((int)(Pixel(filled, x, y) >> 24) - (int)(Pixel(clipped, x, y) >> 24)));
  EXPECT_LE(worst, 2);
}

TEST_F(RenderTargetTest, DcDrawsIntoTheSamePixelsWithViewportAndClip) {
  IRenderTarget* rt = NewTarget(30, 30);
  // The origin moves logical 0 to device 5, so the clip covers device pixels 5 to 14. The GDI fill
  // would reach device pixel 24 but has to stop at the clip.
  rt->SetViewportOrg(POINT{5, 5});
  RECT clip{0, 0, 10, 10};
  rt->PushClipRect(&clip, kCombineAnd);
  HDC dc = rt->GetDC(0);
  ASSERT_NE(dc, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT fill{0, 0, 20, 20};
  EXPECT_TRUE(FillRect(dc, &fill, red));
  DeleteObject(red);
  // The DC is handed back before the target's pixels are read.
  rt->ReleaseDC(dc);
  // The GDI colour carries no alpha, yet the pixel has to come out opaque.
  EXPECT_EQ(Pixel(rt, 5, 5), 0xFFFF0000u);
  EXPECT_EQ(Pixel(rt, 14, 14), 0xFFFF0000u);
  EXPECT_EQ(Pixel(rt, 15, 15), 0u) << "the DC keeps to the target's clip";
  EXPECT_EQ(Pixel(rt, 4, 4), 0u);
  // And the target sees what GDI text drew.
  IRenderTarget* t2 = NewTarget(60, 30);
  HDC dc2 = t2->GetDC(0);
  RECT tr{0, 0, 60, 30};
  EXPECT_GT(DrawTextW(dc2, L"GDI", -1, &tr, DT_SINGLELINE), 0);
  t2->ReleaseDC(dc2);
  cairo_surface_t* s = SurfaceOf(t2);
  // InkBox looks only at alpha, so this also shows that GDI text leaves alpha in the target.
  RECT ink = InkBox(s);
  cairo_surface_destroy(s);
  EXPECT_GT(ink.right, ink.left);
}

TEST_F(RenderTargetTest, CopyAndInvertBetweenTargets) {
  IRenderTarget* a = NewTarget(20, 20);
  IRenderTarget* b = NewTarget(20, 20);
  RECT left{0, 0, 10, 20};
  a->ClearRect(&left, 0x80000080);  // half-transparent red
  RECT dst{10, 0, 20, 20};
  ASSERT_EQ(b->BitBlt(&dst, a, 0, 0, kRopSrcCopy), S_OK);
  uint32_t copied = Pixel(b, 15, 5);
  EXPECT_EQ(copied >> 24, 0x80u) << "SRCCOPY keeps alpha";
  EXPECT_EQ(Pixel(b, 5, 5), 0u);
  // The inversion needs no source, so null is passed. As in the caret test, each channel is
  // subtracted from the pixel's alpha and the alpha stays.
  b->BitBlt(&dst, nullptr, 0, 0, kRopDstInvert);
  uint32_t inv = Pixel(b, 15, 5);
  EXPECT_EQ(inv >> 24, 0x80u);
  EXPECT_EQ((inv >> 16) & 0xFF, 0x80u - ((copied >> 16) & 0xFF));
  EXPECT_EQ(inv & 0xFF, 0x80u - (copied & 0xFF));
  // Copying a target onto itself (overlapping) moves the pixels intact.
  RECT shifted{5, 0, 15, 20};
  a->BitBlt(&shifted, a, 0, 0, kRopSrcCopy);
  // Pixel (14, 5) was empty before and receives (9, 5), the last filled column of the source.
  EXPECT_EQ(Pixel(a, 14, 5) >> 24, 0x80u);
}

TEST_F(RenderTargetTest, NoColourAndTransparentTextDrawNothing) {
  IRenderTarget* rt = NewTarget(20, 20);
  RECT all{0, 0, 20, 20};
  // S_FALSE tells "nothing to draw" apart from a failure; SUCCEEDED still holds for it.
  EXPECT_EQ(rt->FillSolidRect(&all, kRenderNoColor), S_FALSE);
  rt->SetTextColor(kRenderNoColor);
  RECT r = all;
  rt->DrawText(L"X", 1, &r, DT_SINGLELINE);
  cairo_surface_t* s = SurfaceOf(rt);
  RECT ink = InkBox(s);
  cairo_surface_destroy(s);
  // InkBox returns all zeros for a picture without any alpha.
  EXPECT_EQ(ink.right, 0);
}

TEST_F(RenderTargetTest, RegionsCombineTestAndMove) {
  IRegion* rgn = nullptr;
  ASSERT_TRUE(factory->CreateRegion(&rgn));
  EXPECT_TRUE(rgn->IsEmpty());
  RECT a{0, 0, 10, 10}, b{20, 0, 30, 10};
  rgn->CombineRect(&a, kCombineOr);
  rgn->CombineRect(&b, kCombineOr);
  EXPECT_TRUE(rgn->PtInRegion(POINT{5, 5}));
  EXPECT_FALSE(rgn->PtInRegion(POINT{15, 5}));
  // The rectangle lies wholly in the gap between a and b. It is inside the region's bounding box,
  // so a test against the box alone would wrongly report a hit.
  RECT between{12, 2, 18, 8};
  EXPECT_FALSE(rgn->RectInRegion(&between));
  RECT box{};
  rgn->GetRgnBox(&box);
  EXPECT_EQ(box.right, 30);
  rgn->CombineRect(&a, kCombineDiff);
  EXPECT_FALSE(rgn->PtInRegion(POINT{5, 5}));
  // Only b is left, so the region moves from {20, 0, 30, 10} to {0, 5, 10, 15}. That makes (0, 5)
  // its first pixel and puts (0, 4) just above it.
  rgn->Offset(POINT{-20, 5});
  EXPECT_TRUE(rgn->PtInRegion(POINT{0, 5}));
  EXPECT_FALSE(rgn->PtInRegion(POINT{0, 4}));
  // A platform rounded-rectangle region, as the button skin makes it.
  HRGN round = CreateRoundRectRgn(0, 0, 41, 21, 10, 10);
  rgn->CombineRgn(round, kCombineCopy);
  // Deleting the platform region before the checks shows that rgn keeps a shape of its own.
  DeleteObject(round);
  EXPECT_FALSE(rgn->PtInRegion(POINT{0, 0}));
  EXPECT_TRUE(rgn->PtInRegion(POINT{20, 10}));
  // Called for the rectangle (0, 0, 40, 20) with right + 1 and bottom + 1,
  // the region covers exactly that rectangle's pixels.
  EXPECT_TRUE(rgn->PtInRegion(POINT{39, 10}));
  // Right and bottom edges are exclusive: column 39 and row 19 are the last ones inside.
  EXPECT_FALSE(rgn->PtInRegion(POINT{40, 10}));
  EXPECT_TRUE(rgn->PtInRegion(POINT{20, 19}));
  EXPECT_FALSE(rgn->PtInRegion(POINT{20, 20}));
  rgn->Clear();
  EXPECT_TRUE(rgn->IsEmpty());
  rgn->Release();
}

TEST_F(RenderTargetTest, BitmapsLockCloneScaleAndTile) {
  uint32_t px[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80000000};
  IBitmap* bmp = NewBitmap(2, 2, px);
  EXPECT_EQ(bmp->Width(), 2u);
  EXPECT_EQ(bmp->Size().cy, 2);
  IBitmap* copy = nullptr;
  // The clone is taken before the write below, so its first pixel has to keep the old colour.
  ASSERT_EQ(bmp->Clone(&copy), S_OK);
  auto* bits = static_cast<uint32_t*>(bmp->LockPixelBits());
  ASSERT_NE(bits, nullptr);
  bits[0] = 0xFFFFFFFF;
  bmp->UnlockPixelBits(bits);
  EXPECT_EQ(static_cast<const uint32_t*>(copy->GetPixelBits())[0], 0xFFFF0000u) << "a clone owns its pixels";
  IBitmap* big = nullptr;
  ASSERT_EQ(copy->Scale(&big, 8, 6, kFilterNone), S_OK);
  EXPECT_EQ(big->Width(), 8u);
  EXPECT_EQ(big->Height(), 6u);
  // Without filtering the corner pixel keeps its exact colour; blending with its neighbours would
  // change it.
  EXPECT_EQ(static_cast<const uint32_t*>(big->GetPixelBits())[0], 0xFFFF0000u);
  big->Release();
  // Tiling repeats the source part with its period.
  IRenderTarget* rt = NewTarget(6, 2);
  RECT dst{0, 0, 6, 2};
  rt->DrawBitmapEx(&dst, copy, nullptr, MakeExpandMode(EM_TILE, kFilterNone), 255);
  // The source is 2 pixels wide, so columns 0, 2 and 4 repeat one pixel and columns 1, 3 and 5 the
  // other.
  EXPECT_EQ(Pixel(rt, 0, 0), Pixel(rt, 2, 0));
  EXPECT_EQ(Pixel(rt, 1, 0), Pixel(rt, 5, 0));
  EXPECT_EQ(Pixel(rt, 1, 0), 0xFF00FF00u);
  copy->Release();
  // An empty bitmap has no pixels and draws nothing.
  IBitmap* empty = nullptr;
  factory->CreateBitmap(&empty);
  EXPECT_EQ(empty->LockPixelBits(), nullptr);
  // Drawing an empty bitmap is no error: the call returns S_FALSE, the same answer as a fill
  // without a colour.
  EXPECT_EQ(rt->DrawBitmapEx(&dst, empty, nullptr, EM_STRETCH, 255), S_FALSE);
  empty->Release();
}

// Source rectangles come from skin definitions: one reaching past the
// bitmap draws what lies inside it, as the plain bitmap drawing does, and
// an alpha blend from outside the source target is refused.
TEST_F(RenderTargetTest, SourceRectanglesBeyondTheBitmapStayInsideIt) {
  std::vector<uint32_t> px(12 * 12, 0xFF2050A0);
  // The index 11 * 12 + i walks the last row. Red there and blue between make it visible which
  // source rows end up at the bottom of the drawn picture.
  for (int i = 0; i < 12; ++i) px[i] = px[11 * 12 + i] = 0xFFFF0000;  // red top and bottom rows
  IBitmap* skin = NewBitmap(12, 12, px.data());
  RECT dst{0, 0, 30, 20};
  RECT margins{4, 4, 4, 4};
  // past starts at the bitmap's corner but runs far beyond its 12 pixels. Cut to the bitmap it
  // equals exact, so both drawings have to agree.
  RECT exact{0, 0, 12, 12}, past{0, 0, 30000, 30000};
  IRenderTarget* want = NewTarget(30, 20);
  IRenderTarget* got = NewTarget(30, 20);
  ASSERT_EQ(want->DrawBitmap9Patch(&dst, skin, &exact, &margins, EM_STRETCH, 255), S_OK);
  ASSERT_EQ(got->DrawBitmap9Patch(&dst, skin, &past, &margins, EM_STRETCH, 255), S_OK);
  for (POINT p : {POINT{0, 0}, POINT{29, 19}, POINT{15, 10}, POINT{29, 0}})
    EXPECT_EQ(Pixel(got, p.x, p.y), Pixel(want, p.x, p.y)) << p.x << "," << p.y;
  // Target row 19 comes from the bitmap's last row. Bottom margins measured from the 30000 edge
  // would not find the red pixels there.
  EXPECT_EQ(Pixel(got, 29, 19), 0xFFFF0000u);

  IRenderTarget* layer = NewTarget(10, 10);
  RECT whole{0, 0, 10, 10}, beyond{5, 5, 30000, 30000};
  EXPECT_EQ(got->AlphaBlend(&whole, layer, &beyond, 255), E_INVALIDARG);
  // The same call with a source rectangle inside the layer succeeds, so the refusal above comes
  // from the rectangle alone.
  EXPECT_EQ(got->AlphaBlend(&whole, layer, &whole, 255), S_OK);
}

TEST_F(RenderTargetTest, DamagedImageLeavesTheBitmapEmpty) {
  IBitmap* bmp = nullptr;
  factory->CreateBitmap(&bmp);
  // The bytes begin like a PNG and stop partway through the first chunk, so the format may be
  // recognised but no size can be read.
  const unsigned char junk[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H'};
  EXPECT_TRUE(FAILED(bmp->LoadFromMemory(junk, sizeof junk)));
  EXPECT_EQ(bmp->Width(), 0u);
  EXPECT_TRUE(FAILED(bmp->LoadFromFile(L"/nonexistent/skin.png")));
  bmp->Release();
}

// Follows one pen through its reference counts: the creator's reference, the one the target takes
// on selecting it, and the return to the default pen.
TEST_F(RenderTargetTest, ObjectsKeepTheFactoryAliveAndSelectionsHoldReferences) {
  IPen* pen = nullptr;
  IRenderTarget* rt = NewTarget(4, 4);
  ASSERT_EQ(rt->CreatePen(PS_DOT, 0xFF585858, 1, &pen), S_OK);
  EXPECT_EQ(pen->GetRenderFactory(), factory);
  IRenderObj* old = nullptr;
  rt->SelectObject(pen, &old);
  EXPECT_EQ(old->ObjectType(), OT_PEN);
  // Release returns the references left. The remaining one is the target's, so the pen is still
  // valid for the next check.
  EXPECT_EQ(pen->Release(), 1) << "the target holds the selected pen";
  EXPECT_EQ(rt->GetCurrentObject(OT_PEN), pen);
  // Putting the default pen back may drop the last reference to pen, so pen is not used after this
  // line.
  rt->SelectDefaultObject(OT_PEN, nullptr);
  EXPECT_EQ(rt->GetCurrentObject(OT_PEN), old);
}

// A handed-out DC has the selected font; the system font made for it is
// made again only for another font, and goes once no DC holds it.
TEST_F(RenderTargetTest, DcsCarryTheSelectedFontAndItGoesWithTheLastDcHoldingIt) {
  IRenderTarget* rt = NewTarget(20, 20);
  // Fonts made here are not on the fixture's list, so the test has to release them itself before
  // TearDown checks the factory's count.
  auto makeFont = [&](LONG height) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    wcscpy(lf.lfFaceName, L"DejaVu Sans");
    IFont* font = nullptr;
    EXPECT_TRUE(factory->CreateFont(&font, lf));
    return font;
  };
  // GetObjectW fills the structure only for a live font handle, so a result of 0 stands for a font
  // that has been deleted.
  auto heightOf = [](HGDIOBJ font) {
    LOGFONTW lf{};
    return GetObjectW(font, sizeof lf, &lf) == static_cast<int>(sizeof lf) ? lf.lfHeight : 0;
  };
  IFont* small = makeFont(-11);
  IFont* large = makeFont(-23);
  rt->SelectObject(small, nullptr);
  HDC first = rt->GetDC(0);
  HGDIOBJ smallFont = GetCurrentObject(first, OBJ_FONT);
  EXPECT_EQ(heightOf(smallFont), -11);
  rt->ReleaseDC(first);
  HDC again = rt->GetDC(0);
  // An equal handle shows that the second DC reused the system font and did not make another one.
  EXPECT_EQ(GetCurrentObject(again, OBJ_FONT), smallFont) << "the same font, the same system font";

  rt->SelectObject(large, nullptr);
  // Two DCs are now out at once, again with the small font and second with the large one, so the
  // small font must outlive the change of selection.
  HDC second = rt->GetDC(0);
  HGDIOBJ largeFont = GetCurrentObject(second, OBJ_FONT);
  EXPECT_EQ(heightOf(largeFont), -23);
  EXPECT_EQ(heightOf(smallFont), -11) << "still held by a DC handed out before";
  rt->ReleaseDC(again);
  // The target has moved on to the large font, so no holder of the small one is left once this DC
  // is back.
  EXPECT_EQ(heightOf(smallFont), 0) << "gone with the last DC that held it";
  rt->ReleaseDC(second);
  EXPECT_EQ(heightOf(largeFont), -23) << "kept for the next DC";
  small->Release();
  large->Release();
}

}  // namespace

namespace {

TEST_F(RenderPluginTest, IconsDrawAtTheirSizeOrStretched) {
  std::vector<uint32_t> px(4 * 4, 0xFF00FF00);
  HICON icon = GdiCreateIconFromPixels(4, 4, px.data(), 2, 2, true);
  IRenderTarget* rt = NewTarget(20, 20);
  // With width and height 0 the icon is drawn at its own 4 x 4 size from (1, 1), so (4, 4) is its
  // last pixel and (5, 5) is outside.
  ASSERT_EQ(rt->DrawIconEx(1, 1, icon, 0, 0, DI_NORMAL), S_OK);
  EXPECT_EQ(Pixel(rt, 4, 4), 0xFF00FF00u);
  EXPECT_EQ(Pixel(rt, 5, 5), 0u);
  // An 8 x 8 size stretches the icon over pixels 10 to 17 in both directions.
  ASSERT_EQ(rt->DrawIconEx(10, 10, icon, 8, 8, DI_NORMAL), S_OK);
  EXPECT_EQ(Pixel(rt, 17, 17), 0xFF00FF00u);
  EXPECT_EQ(Pixel(rt, 18, 18), 0u);
  DestroyIcon(icon);
  // The handle is passed once more after DestroyIcon to check that a stale icon is refused with an
  // error.
  EXPECT_EQ(rt->DrawIconEx(0, 0, icon, 0, 0, DI_NORMAL), E_INVALIDARG);
}

}  // namespace

namespace {

TEST_F(RenderPluginTest, BitmapsLoadThroughTheImageDecoderPlugin) {
  void* module = dlopen((ProgramFolder() + "imgdecoder-pixbuf.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto create = reinterpret_cast<SCreateInstanceFn>(dlsym(module, "SCreateInstance"));
  IObjRef* obj = nullptr;
  ASSERT_TRUE(create && create(&obj));
  auto* decoder = static_cast<IImgDecoderFactory*>(obj);
  factory->SetImgDecoderFactory(decoder);
  // The creator's reference goes here and one is left, so the factory keeps the decoder alive from
  // now on.
  EXPECT_EQ(decoder->Release(), 1) << "the render factory holds the decoder";
  ASSERT_EQ(factory->GetImgDecoderFactory(), decoder);

  const std::string png = std::string(QUORVALE_GOLDEN_DIR) + "/round_rect.png";
  IBitmap* bmp = nullptr;
  factory->CreateBitmap(&bmp);
  // The path is widened one char at a time, which is right only for plain ASCII paths.
  ASSERT_EQ(bmp->LoadFromFile(std::wstring(png.begin(), png.end()).c_str()), S_OK);
  cairo_surface_t* ref = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(bmp->Width(), (UINT)cairo_image_surface_get_width(ref));
  ASSERT_EQ(bmp->Height(), (UINT)cairo_image_surface_get_height(ref));
  // Cairo's own PNG reader agrees with the plug-in pixel for pixel.
  cairo_surface_flush(ref);
  // The bitmap's rows follow each other without gaps, so they are indexed by width; cairo's rows
  // are stepped by its stride in bytes.
  const auto* a = static_cast<const uint32_t*>(bmp->GetPixelBits());
  int differ = 0;
  for (UINT y = 0; y < bmp->Height(); ++y)
    for (UINT x = 0; x < bmp->Width(); ++x)
      differ +=
          a[y * bmp->Width() + x] != reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(ref) +
                                                                       y * cairo_image_surface_get_stride(ref))[x];
  EXPECT_EQ(differ, 0);
  cairo_surface_destroy(ref);
  EXPECT_TRUE(FAILED(bmp->LoadFromFile(L"/nonexistent.png")));
  bmp->Release();
  // Takes the decoder out of the factory again before TearDown releases the factory and checks its
  // count.
  factory->SetImgDecoderFactory(nullptr);
}

}  // namespace

namespace {

TEST_F(RenderPluginTest, TextDrawsTheSameOnSeveralThreadsAtOnce) {
  // Each thread has its own Pango context and layout cache; the pictures
  // must not depend on which thread drew them.
  auto draw = [this](IRenderTarget* rt, IFont* font) {
    rt->SelectObject(font, nullptr);
    rt->SetTextColor(0xFF000000);
    for (int i = 0; i < 30; ++i) {
      RECT r{0, (i % 5) * 20, 200, (i % 5) * 20 + 20};
      rt->DrawText(i % 2 ? L"线程 thread" : L"Parallel 文本", -1, &r, DT_SINGLELINE | DT_CENTER);
    }
  };
  IFont* font = TestFont(14);
  IRenderTarget* alone = NewTarget(200, 100);
  // One drawing on the main thread, before any other thread starts, is the reference for the rest.
  draw(alone, font);
  cairo_surface_t* want = SurfaceOf(alone);
  std::vector<IRenderTarget*> targets;
  // All targets are made before the threads start because NewTarget appends to the fixture's list
  // without a lock.
  for (int i = 0; i < 4; ++i) targets.push_back(NewTarget(200, 100));
  std::vector<std::thread> threads;
  // rt is captured by value since the loop variable changes while threads run. Each thread has a
  // target of its own, and they all share the one font.
  for (IRenderTarget* rt : targets) threads.emplace_back([&, rt] { draw(rt, font); });
  // Joining first makes sure that every drawing is finished before the pixels are read, and that
  // the captured references outlive the threads.
  for (std::thread& t : threads) t.join();
  for (IRenderTarget* rt : targets) {
    cairo_surface_t* got = SurfaceOf(rt);
    EXPECT_TRUE(SamePixels(got, want));
    cairo_surface_destroy(got);
  }
  cairo_surface_destroy(want);
}

}  // namespace
