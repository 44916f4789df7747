// The GDI+ image helpers with the real render plug-in: round pictures,
// conversions both ways (premultiplied once), memory loading and text
// measurement.
#include <cwchar>
#include <fstream>
#include <iterator>
#include <vector>

#include "RenderPlugin.h"
#include "base/GdiplusHelpers.h"

using namespace Gdiplus;

namespace {

using GdiplusHelpers = RenderPluginTest;

// MakeRoundImage hands back a new bitmap of the source's size, which the caller deletes. The
// centre must come through unchanged and the four extreme corner pixels must be fully transparent.
TEST_F(GdiplusHelpers, RoundImageKeepsTheCentreAndClearsTheCorners) {
  Bitmap src(100, 50);
  {
    Graphics g(&src);
    g.Clear(Color(255, 30, 140, 200));
    SolidBrush dot(Color(255, 250, 10, 10));
    // The dot covers columns 48 to 51 and rows 23 to 26, so the centre pixel (50, 25) lies inside
    // it. Without the dot a picture holding only the background colour would pass the centre
    // check.
    g.FillRectangle(&dot, 48, 23, 4, 4);
  }
  Bitmap* round = MakeRoundImage(&src);
  ASSERT_NE(round, nullptr);
  EXPECT_EQ(round->GetWidth(), 100u);
  EXPECT_EQ(round->GetHeight(), 50u);
  Color c, s;
  for (POINT p : {POINT{0, 0}, POINT{99, 0}, POINT{0, 49}, POINT{99, 49}}) {
    round->GetPixel(p.x, p.y, &c);
    EXPECT_EQ(c.GetA(), 0) << p.x << "," << p.y;
  }
  round->GetPixel(50, 25, &c);
  src.GetPixel(50, 25, &s);
  // GetValue compares alpha and all three colour channels at once.
  EXPECT_EQ(c.GetValue(), s.GetValue());
  delete round;
  EXPECT_EQ(MakeRoundImage(nullptr), nullptr);
}

TEST_F(GdiplusHelpers, ConversionRoundTripKeepsPixelsAndPremultipliesOnce) {
  // Opaque and translucent pixels alike survive framework -> GDI+ ->
  // framework; a second premultiplication would darken the translucent ones.
  std::vector<uint32_t> px = {0xFF102030, 0xFFFFFFFF, 0x80404040, 0x40201008, 0x00000000, 0xC0C00000};
  // Six values fill the 3 x 2 bitmap row by row, so px[2] is the pixel at (2, 0). The fixture owns
  // fw; gdi and back belong to this test and are given up below.
  IBitmap* fw = NewBitmap(3, 2, px.data());
  Bitmap* gdi = OrielBitmapToGdiBitmap(fw);
  ASSERT_NE(gdi, nullptr);
  Color c;
  gdi->GetPixel(2, 0, &c);  // 0x80404040 premultiplied = grey 0x80 at half alpha
  EXPECT_EQ(c.GetA(), 0x80);
  // Undoing the premultiplication gives 0x40 * 255 / 0x80 = 127.5, which may land on 127 or 128,
  // hence the tolerance of 1.
  EXPECT_NEAR(c.GetR(), 0x80, 1);
  IBitmap* back = GdiBitmapToOrielBitmap(gdi, factory);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->Width(), 3u);
  auto* got = static_cast<const uint32_t*>(back->GetPixelBits());
  // Dividing by alpha and multiplying again may lose one step per channel. A second
  // premultiplication would turn the 0x40 channels of 0x80404040 into about 0x20, far outside the
  // tolerance.
  for (size_t i = 0; i < px.size(); ++i) {
    for (int ch = 0; ch < 32; ch += 8)
      EXPECT_NEAR((int)((got[i] >> ch) & 0xFF), (int)((px[i] >> ch) & 0xFF), 1) << "pixel " << i;
  }
  back->Release();
  delete gdi;
  EXPECT_EQ(OrielBitmapToGdiBitmap(nullptr), nullptr);
  EXPECT_EQ(GdiBitmapToOrielBitmap(nullptr, factory), nullptr);
}

// The image window's three calls in a row on a translucent picture: inside
// the ellipse the pixels come back as they went in (premultiplied once),
// outside it they are clear.
TEST_F(GdiplusHelpers, RoundPictureOfATranslucentFrameworkBitmapKeepsItsPixels) {
  const uint32_t half = 0x80402010;  // premultiplied: alpha 0x80 over a dark orange
  std::vector<uint32_t> px(20 * 10, half);
  IBitmap* fw = NewBitmap(20, 10, px.data());
  Bitmap* gdi = OrielBitmapToGdiBitmap(fw);
  ASSERT_NE(gdi, nullptr);
  Bitmap* round = MakeRoundImage(gdi);
  ASSERT_NE(round, nullptr);
  IBitmap* shown = GdiBitmapToOrielBitmap(round, factory);
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->Width(), 20u);
  ASSERT_EQ(shown->Height(), 10u);
  auto* got = static_cast<const uint32_t*>(shown->GetPixelBits());
  // These columns in row 5 lie well inside the 20 x 10 ellipse, away from its edge, so the pixels
  // there must keep their full alpha of 0x80.
  for (int x : {6, 10, 13}) {
    uint32_t p = got[5 * 20 + x];
    for (int ch = 0; ch < 32; ch += 8)
      EXPECT_NEAR((int)((p >> ch) & 0xFF), (int)((half >> ch) & 0xFF), 1) << "pixel " << x << ",5 channel " << ch;
  }
  // The indexes are the first and last pixel of the top row (0 and 19) and of the bottom row (180
  // and 199).
  for (int i : {0, 19, 9 * 20, 9 * 20 + 19}) EXPECT_EQ(got[i], 0u) << "corner " << i;
  shown->Release();
  delete round;
  delete gdi;
}

// A picture copied into a framework bitmap it already has: the pixels come
// out as a conversion gives them (premultiplied once, rows in place);
// anything that does not fit leaves the bitmap as it was.
TEST_F(GdiplusHelpers, CopyIntoAnExistingBitmapMatchesAConversionOrLeavesItAlone) {
  // The source holds straight alpha while framework bitmaps are premultiplied, so the copy has to
  // convert and cannot just move bytes.
  Bitmap src(5, 3, PixelFormat32bppARGB);
  {
    Graphics g(&src);
    g.Clear(Color(0x80, 0x40, 0x80, 0xC0));
    SolidBrush dot(Color(0xFF, 0xF0, 0x10, 0x20));
    g.FillRectangle(&dot, 4, 0, 1, 1);  // the first row's last pixel
    g.FillRectangle(&dot, 0, 2, 1, 1);  // the last row's first pixel
  }
  // A plain conversion of the same source serves as the reference, so the copy is held to the same
  // rounding and needs no tolerance.
  IBitmap* expected = GdiBitmapToOrielBitmap(&src, factory);
  ASSERT_NE(expected, nullptr);
  const std::vector<uint32_t> before(15, 0xFF00FF00);
  IBitmap* target = NewBitmap(5, 3, before.data());
  ASSERT_TRUE(CopyGdiBitmapInto(&src, target));
  auto* want = static_cast<const uint32_t*>(expected->GetPixelBits());
  auto* got = static_cast<const uint32_t*>(target->GetPixelBits());
  for (int i = 0; i < 15; ++i) EXPECT_EQ(got[i], want[i]) << "pixel " << i;
  // Index 4 is (4, 0) and index 10 is (0, 2) in a 5-pixel row. Both dots must stand out from the
  // background in the reference itself; otherwise two equally shifted pictures could agree and
  // hide a wrong row step.
  EXPECT_NE(want[4], want[0]);
  EXPECT_NE(want[10], want[0]);

  IBitmap* wider = NewBitmap(6, 3, before.data());
  Bitmap busy(5, 3);
  BitmapData d{};
  Rect all(0, 0, 5, 3);
  // While this lock is held GDI+ refuses a second one, which gives the copy a source of the right
  // size whose pixels it cannot read.
  ASSERT_EQ(busy.LockBits(&all, ImageLockModeRead, PixelFormat32bppARGB, &d), Ok);
  const struct {
    const char* what;
    Bitmap* from;
    IBitmap* into;
  } refused[] = {{"another size", &src, wider},
                 {"a locked picture", &busy, NewBitmap(5, 3, before.data())},
                 {"no picture", nullptr, NewBitmap(5, 3, before.data())}};
  for (const auto& c : refused) {
    EXPECT_FALSE(CopyGdiBitmapInto(c.from, c.into)) << c.what;
    auto* kept = static_cast<const uint32_t*>(c.into->GetPixelBits());
    EXPECT_EQ(kept[0], before[0]) << c.what;
    EXPECT_EQ(kept[4], before[4]) << c.what;
  }
  EXPECT_FALSE(CopyGdiBitmapInto(&src, nullptr));
  // The lock has to last until the refusals above are checked, and is undone with the same
  // BitmapData it was taken with.
  busy.UnlockBits(&d);
  expected->Release();
}

// The same bitmap is converted twice, while locked and after unlocking. The second success shows
// that the lock, and not the picture, made the first call return null.
TEST_F(GdiplusHelpers, ALockedBitmapConvertsToNothing) {
  Bitmap busy(4, 4);
  BitmapData d{};
  Rect all(0, 0, 4, 4);
  ASSERT_EQ(busy.LockBits(&all, ImageLockModeRead, PixelFormat32bppARGB, &d), Ok);
  EXPECT_EQ(GdiBitmapToOrielBitmap(&busy, factory), nullptr);
  busy.UnlockBits(&d);
  IBitmap* ok = GdiBitmapToOrielBitmap(&busy, factory);
  ASSERT_NE(ok, nullptr);
  ok->Release();
}

TEST_F(GdiplusHelpers, RawPixelsAndMemoryImages) {
  uint32_t raw[4] = {0xFF0000FF, 0x80FF0000, 0, 0xFFFFFFFF};
  Bitmap* b = RawPixelsToGdiBitmap(raw, 2, 2, PixelFormat32bppARGB);
  ASSERT_NE(b, nullptr);
  Color c;
  b->GetPixel(1, 0, &c);
  // The format has straight alpha, so raw[1] comes back bit for bit, with red still at 0xFF under
  // alpha 0x80.
  EXPECT_EQ(c.GetValue(), 0x80FF0000u);
  delete b;
  EXPECT_EQ(RawPixelsToGdiBitmap(nullptr, 2, 2, PixelFormat32bppARGB), nullptr);
  EXPECT_EQ(RawPixelsToGdiBitmap(raw, 2, 2, 0x00021005 /* 16-bit */), nullptr);

  std::ifstream in(std::string(QUORVALE_GOLDEN_DIR) + "/round_rect.png", std::ios::binary);
  // The extra parentheses round the first iterator keep this a variable; without them the line
  // would declare a function.
  std::vector<char> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  IBitmap* img = LoadOrielBitmapFromMemory(png.data(), png.size(), factory);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->Width(), 160u);
  img->Release();
  // A third of the file is a cut-off image, which must give null and not a partly filled bitmap.
  EXPECT_EQ(LoadOrielBitmapFromMemory(png.data(), png.size() / 3, factory), nullptr);
}

TEST_F(GdiplusHelpers, MeasureTextSizeSingleAndMultiLine) {
  // Measuring needs a target for its font but no pixels, so an empty one is enough.
  IRenderTarget* rt = NewTarget(0, 0);
  rt->SelectObject(TestFont(14), nullptr);
  SIZE ab{}, cd{}, line{};
  rt->MeasureText(L"ab", 2, &ab);
  rt->MeasureText(L"cdcd", 4, &cd);
  rt->MeasureText(L"A", 1, &line);
  SIZE multi = MeasureTextSize(rt, SStringW(L"ab\ncdcd"), true);
  // "cdcd" is the wider line and sets the width, while each line adds the height of "A".
  EXPECT_EQ(multi.cx, cd.cx);
  EXPECT_EQ(multi.cy, 2 * line.cy);
  SIZE single = MeasureTextSize(rt, SStringW(L"ab\ncdcd"), false);
  // Without the multi-line flag the line feed starts no new line, so the height stays at one line.
  EXPECT_EQ(single.cy, line.cy);
  SIZE trailing = MeasureTextSize(rt, SStringW(L"ab\n"), true);
  EXPECT_EQ(trailing.cy, 2 * line.cy) << "a final line feed adds an empty line";
  SIZE empty = MeasureTextSize(rt, SStringW(L""), true);
  EXPECT_EQ(empty.cx, 0);
  EXPECT_EQ(empty.cy, 0);
  EXPECT_EQ(MeasureTextSize(nullptr, SStringW(L"x"), false).cx, 0);
}

// Halves round up: a 150 % scale of 15 is 23, not 22.
TEST(GdiplusHelperValues, ScaleByPercentRoundsHalvesUp) {
  // 15 * 150 / 100 is 22.5 and gives 23; 10 * 125 / 100 is 12.5 and gives 13.
  EXPECT_EQ(ScaleByPercent(15, 150), 23);
  EXPECT_EQ(ScaleByPercent(10, 125), 13);
}

TEST(GdiplusHelperValues, FloorFloatRoundsTowardsMinusInfinity) {
  EXPECT_EQ(FloorFloat(2.7f), 2.0f);
  // Plain truncation would give 0 here; only rounding down gives -1.
  EXPECT_EQ(FloorFloat(-0.5f), -1.0f);
}

TEST(GdiplusHelperValues, FindFromAStartSkipsEarlierMatchesAndPastTheEndFindsNothing) {
  SStringW text(L"abcab");
  // In "abcab" the matches start at 0 and 3, so a search from 1 finds 3. Start 5 equals the length
  // and start 6 lies past it; both give -1.
  EXPECT_EQ(text.Find(L"ab", 1), 3);
  EXPECT_EQ(text.Find(L"ab", 5), -1);
  EXPECT_EQ(text.Find(L"ab", 6), -1);
}

TEST(GdiplusHelperValues, ReleasingAnEmptyHolderLeavesItEmpty) {
  IObjRef* none = nullptr;
  // The helper takes the address of the pointer, and a holder that is already null has to be
  // accepted.
  ReleaseRefHolder(&none);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
