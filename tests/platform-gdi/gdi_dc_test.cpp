// DCs, 32-bit DIB sections, object selection and blits.
#include <gtest/gtest.h>

#include <cstring>

#include "gdi/GdiCairo.h"
#include "gdi/gdi.h"

namespace {

// A memory DC with a w x h top-down DIB selected; pixels via `bits`.
struct Canvas {
  // A creation that fails without storing an address leaves `bits` null through its member
  // initializer, which a test can assert on before it touches a pixel.
  Canvas(int w, int h) : w(w) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A negative height makes the rows run from the top down, so at() finds row y at y * w. A
    // positive height would store the bottom row first and flip every coordinate used in the
    // tests.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    // `bits` receives the address of the section's own pixels, not a copy, so at() reads what
    // drawing through `dc` produced and writes what a later blit picks up.
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    old = SelectObject(dc, bmp);
  }
  ~Canvas() {
    // The DC's first bitmap goes back in before the deletion, because DeleteObject refuses a
    // bitmap that is still selected.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  // No row padding enters the index: a 32-bit pixel already fills four bytes, so a row is exactly
  // w pixels. Neither x nor y is checked against the size.
  uint32_t& at(int x, int y) { return bits[y * w + x]; }
  int w;
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
  uint32_t* bits = nullptr;
};

TEST(GdiDc, DibSectionIsTopDownPremultipliedBgraSharedWithTheDc) {
  Canvas c(4, 3);
  ASSERT_NE(c.bits, nullptr);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(c.bmp, sizeof bm, &bm), (int)sizeof bm);
  EXPECT_EQ(bm.bmWidth, 4);
  EXPECT_EQ(bm.bmHeight, 3);
  EXPECT_EQ(bm.bmWidthBytes, 16);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmBits, c.bits);
  // Right and bottom are exclusive, so this covers x 0 to 3 of row 0 alone. That is why (3, 0) is
  // red below while (0, 1) still holds its initial zero.
  RECT top{0, 0, 4, 1};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(c.dc, &top, red);
  DeleteObject(red);
  // A COLORREF keeps red in its low byte and the pixel keeps it in bits 16 to 23, so RGB(255, 0,
  // 0), which is 0x000000FF, is stored as 0xFFFF0000. The fill also sets alpha to 255.
  EXPECT_EQ(c.at(3, 0), 0xFFFF0000u);  // first row in memory is the top row
  EXPECT_EQ(c.at(0, 1), 0u);
  // Pixels written straight into the bits are what a blit copies.
  c.at(1, 2) = 0x80402010;
  Canvas d(4, 3);
  ASSERT_TRUE(BitBlt(d.dc, 0, 0, 4, 3, c.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(d.at(1, 2), 0x80402010u) << "SRCCOPY keeps alpha";
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BITMAP), c.bmp);
}

// A 24-bit section keeps three bytes a pixel in rows padded to four bytes
// (7 pixels: 21 bytes, a row of 24): what its creator writes is what GDI
// draws from, and GDI's drawing is in the pixels after GdiFlush.
TEST(GdiDc, TwentyFourBitDibSectionHasPaddedRowsSharedWithTheDc) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 7;
  bi.bmiHeader.biHeight = -3;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  unsigned char* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
  ASSERT_NE(bmp, nullptr);
  ASSERT_NE(bits, nullptr);
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(bmp, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmBitsPixel, 24);
  EXPECT_EQ(bm.bmWidthBytes, 24);
  EXPECT_EQ(bm.bmWidth, 7);
  EXPECT_EQ(bm.bmHeight, 3);
  EXPECT_EQ(bm.bmBits, bits);
  // The creator's pixel (6, 2), blue-green-red, is what a copy reads.
  bits[2 * 24 + 6 * 3 + 0] = 0x30;
  // The pixel starts at byte 2 * 24 + 6 * 3 = 66, so blue is byte 66, green 67 and red 68. Read as
  // one number, 0x30, 0x20, 0x10 become 0x102030.
  bits[2 * 24 + 6 * 3 + 1] = 0x20;
  bits[2 * 24 + 6 * 3 + 2] = 0x10;
  HGDIOBJ old = SelectObject(dc, bmp);
  Canvas copy(7, 3);
  ASSERT_TRUE(BitBlt(copy.dc, 0, 0, 7, 3, dc, 0, 0, SRCCOPY));
  // The mask leaves alpha out of the check, since a 24-bit source has none to copy.
  EXPECT_EQ(copy.at(6, 2) & 0xFFFFFF, 0x102030u);
  // GDI's drawing lands in the padded rows, the padding untouched.
  HBRUSH red = CreateSolidBrush(RGB(0xFF, 0, 0));
  // Two pixels of row 1 are covered, x 1 and 2. Their red bytes are 24 + 3 + 2 = 29 and 24 + 6 + 2
  // = 32; byte 35 belongs to x 3, the first pixel outside, and must stay 0.
  const RECT r{1, 1, 3, 2};
  FillRect(dc, &r, red);
  // Drawing may still be pending until this call, so the direct reads of `bits` have to come after
  // it.
  GdiFlush();
  EXPECT_EQ(bits[1 * 24 + 1 * 3 + 2], 0xFF);
  EXPECT_EQ(bits[1 * 24 + 1 * 3 + 0], 0x00);
  EXPECT_EQ(bits[1 * 24 + 2 * 3 + 2], 0xFF);
  EXPECT_EQ(bits[1 * 24 + 3 * 3 + 2], 0x00);
  EXPECT_EQ(bits[2 * 24 + 6 * 3 + 2], 0x10) << "the creator's pixel stays";
  for (int row = 0; row < 3; ++row)
    for (int pad = 21; pad < 24; ++pad) EXPECT_EQ(bits[row * 24 + pad], 0) << "row " << row;
  // Deselecting comes first, or the deletion expected to succeed below would be refused.
  SelectObject(dc, old);
  DeleteObject(red);
  EXPECT_TRUE(DeleteObject(bmp));
  DeleteDC(dc);
  // Depths other than 24 and 32 are refused.
  bi.bmiHeader.biBitCount = 16;
  EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0), nullptr);
}

// The handles are followed through one DC: its own first bitmap, then `a`, then `b`, and back to
// the first. Each step decides which of them may be deleted or selected elsewhere at that moment.
TEST(GdiDc, SelectionReturnsThePreviousObjectAndGuardsDeletion) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP a = CreateCompatibleBitmap(dc, 2, 2);
  HBITMAP b = CreateCompatibleBitmap(dc, 2, 2);
  HGDIOBJ first = SelectObject(dc, a);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetObjectType(first), (DWORD)OBJ_BITMAP);
  // The return value is the bitmap that `b` pushes out, so from here `a` is free and `b` is held.
  EXPECT_EQ(SelectObject(dc, b), a);
  // Selecting null fails and changes nothing; `b` is still selected, which the refused deletion on
  // the next line depends on.
  EXPECT_EQ(SelectObject(dc, nullptr), nullptr);
  EXPECT_FALSE(DeleteObject(b)) << "a bitmap selected into a DC stays alive";
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, b), nullptr) << "one bitmap lives in one DC";
  // A memory DC's first bitmap goes with that DC: another DC cannot hold it,
  // or it would draw into freed pixels once the first DC is deleted.
  EXPECT_EQ(SelectObject(other, first), nullptr);
  // The refused selection must not have put the foreign bitmap into `other`.
  EXPECT_NE(GetCurrentObject(other, OBJ_BITMAP), first);
  DeleteDC(other);
  // This releases `b`. `a` was already released when `b` replaced it, so both deletions now
  // succeed.
  SelectObject(dc, first);
  EXPECT_TRUE(DeleteObject(a));
  EXPECT_TRUE(DeleteObject(b));
  // The variable still holds the old handle value, so the call has to recognise that its object is
  // gone.
  EXPECT_FALSE(DeleteObject(b)) << "a stale handle is refused";
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_GUI_FONT)), (DWORD)OBJ_FONT);
  // Deleting a stock object reports success without removing it: the pen still has its type on the
  // next line.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN))) << "stock objects ignore deletion";
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), (DWORD)OBJ_PEN);
}

TEST(GdiDc, RectangleUsesTheDefaultBlackPenAndWhiteBrush) {
  Canvas c(6, 6);
  // The right and bottom edges are exclusive, so the one-pixel outline runs along 1 and 4 and the
  // white interior is 2 to 3 on both axes. (0, 0) and (5, 5) lie outside and keep their zero.
  ASSERT_TRUE(Rectangle(c.dc, 1, 1, 5, 5));
  EXPECT_EQ(c.at(1, 1), 0xFF000000u);
  EXPECT_EQ(c.at(4, 2), 0xFF000000u);
  EXPECT_EQ(c.at(2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(c.at(5, 5), 0u);
  EXPECT_EQ(c.at(0, 0), 0u);
}

TEST(GdiDc, ViewportAndClipApplyToDrawing) {
  Canvas c(10, 10);
  // From here logical (0, 0) is bitmap pixel (2, 3). The clip calls and the fills use logical
  // coordinates, while at() keeps using bitmap coordinates.
  SetViewportOrgEx(c.dc, 2, 3, nullptr);
  POINT org{};
  GetViewportOrgEx(c.dc, &org);
  EXPECT_EQ(org.x, 2);
  // Logical 0 to 3 on both axes is left, which is bitmap x 2 to 5 and y 3 to 6.
  IntersectClipRect(c.dc, 0, 0, 4, 4);
  // One logical pixel, (1, 1), is cut out; in the bitmap it is (3, 4). The clip is then no longer
  // a rectangle, hence COMPLEXREGION, while its box keeps the full 0 to 4 width.
  ExcludeClipRect(c.dc, 1, 1, 2, 2);
  RECT box{};
  EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 4);
  // Larger than the bitmap on all sides, so only the clip decides what is painted. Bitmap (6, 3)
  // is logical x 4, the first column beyond the clip.
  RECT all{-10, -10, 20, 20};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(c.dc, &all, blue);
  EXPECT_EQ(c.at(2, 3), 0xFF0000FFu);
  EXPECT_EQ(c.at(3, 4), 0u) << "excluded";
  EXPECT_EQ(c.at(6, 3), 0u) << "outside the intersection";
  // A null region removes the clip but leaves the viewport origin. The same fill now reaches
  // logical 19, bitmap 21, and so covers (9, 9).
  SelectClipRgn(c.dc, nullptr);
  FillRect(c.dc, &all, blue);
  DeleteObject(blue);
  EXPECT_EQ(c.at(9, 9), 0xFF0000FFu);
}

// ScrollDC moves the pixels inside the area in place (overlapping, so a
// copy in the wrong order smears them), leaves the rest and reports the
// strip left behind; a DC clip that cuts the area refuses the move.
struct ScrollCase {
  // Positive values move the pixels right and down.
  int dx, dy;
  RECT behind;  // in the area {2, 1, 10, 7}
};

// Half-open like GDI rectangles: left and top belong to the rectangle, right and bottom do not.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(GdiDc, ScrollDcMovesThePixelsOfTheAreaInPlace) {
  // The area spans x 2 to 9, so a move by -3 leaves columns 7 to 9 behind, {7, 1, 10, 7}. The
  // diagonal move leaves column 9 and row 1 behind, an L shape whose bounding box is the whole
  // area, as the last case expects.
  const ScrollCase cases[] = {{-3, 0, {7, 1, 10, 7}},
                              {2, 0, {2, 1, 4, 7}},
                              {0, -2, {2, 5, 10, 7}},
                              {0, 1, {2, 1, 10, 2}},
                              {-1, 1, {2, 1, 10, 7}}};
  const RECT area{2, 1, 10, 7};
  for (const ScrollCase& k : cases) {
    Canvas c(12, 8);
    // Since y stays below 16, x * 16 + y differs for every pixel, up to 183 at (11, 7). A pixel
    // fetched from the wrong place therefore cannot pass for the right one.
    auto colour = [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x * 16 + y); };
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 12; ++x) c.at(x, y) = colour(x, y);
    RECT behind{};
    // With the clip equal to the scrolled area, pixels outside it neither move nor get
    // overwritten.
    ASSERT_TRUE(ScrollDC(c.dc, k.dx, k.dy, &area, &area, nullptr, &behind)) << k.dx << "," << k.dy;
    EXPECT_TRUE(Same(behind, k.behind)) << k.dx << "," << k.dy << ": " << behind.left << "," << behind.top << ","
                                        << behind.right << "," << behind.bottom;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 12; ++x) {
        // A pixel changes only if it and its source both lie in the area. For a move by -3, (4, 2)
        // takes the colour of (7, 2), but (8, 2) would need (11, 2), which is outside, so it keeps
        // its own. The strip left behind is thus not cleared.
        const bool moved = Inside(area, x, y) && Inside(area, x - k.dx, y - k.dy);
        ASSERT_EQ(c.at(x, y), moved ? colour(x - k.dx, y - k.dy) : colour(x, y))
            << "move " << k.dx << "," << k.dy << " pixel " << x << "," << y;
      }
  }
}

TEST(GdiDc, ScrollDcFollowsTheViewportAndRefusesAClipThatCutsTheArea) {
  Canvas c(12, 4);
  // The low byte of each pixel in row 1 is its column number, so a later read tells which column
  // it came from.
  for (int x = 0; x < 12; ++x) c.at(x, 1) = 0xFF000000u | static_cast<uint32_t>(x);
  SetViewportOrgEx(c.dc, 2, 0, nullptr);
  const RECT area{0, 0, 6, 4};  // columns 2-7 of the bitmap
  RECT behind{};
  ASSERT_TRUE(ScrollDC(c.dc, -2, 0, &area, nullptr, nullptr, &behind));
  // Bitmap columns 6 and 7 are left behind. With the origin at 2 they are logical 4 and 5, so the
  // reported strip is 4 to 6.
  EXPECT_EQ(behind.left, 4) << "in the DC's own coordinates";
  EXPECT_EQ(behind.right, 6);
  // Columns 2 to 5 now hold the numbers 4 to 7. Columns 6 and 7 are reported as left behind but
  // keep their old pixels.
  for (int x = 0; x < 12; ++x) EXPECT_EQ(c.at(x, 1) & 0xFF, static_cast<uint32_t>(x >= 2 && x < 6 ? x + 2 : x)) << x;
  // The clip keeps logical columns 0 to 2 of an area six columns wide, so it cuts through the
  // area.
  IntersectClipRect(c.dc, 0, 0, 3, 4);
  EXPECT_FALSE(ScrollDC(c.dc, -1, 0, &area, nullptr, nullptr, nullptr));
  // The 4 comes from the first, successful scroll; a second move by one would have brought 5 here.
  EXPECT_EQ(c.at(2, 1) & 0xFF, 4u) << "a refused move moved pixels";
  HRGN region = CreateRectRgn(0, 0, 1, 1);
  // The clip is removed first, so that the region argument alone can cause the next refusal.
  SelectClipRgn(c.dc, nullptr);
  EXPECT_FALSE(ScrollDC(c.dc, -1, 0, &area, nullptr, region, nullptr)) << "no update region is made";
  DeleteObject(region);
}

TEST(GdiDc, DstInvertIsAlphaMinusColourAndTwiceRestores) {
  Canvas c(2, 1);
  // Premultiplied colour may not exceed alpha, so each channel is inverted within it: 0x80 - 0x40
  // = 0x40, 0x80 - 0x20 = 0x60, 0x80 - 0x10 = 0x70. Inverting against 255 would give 0xBF for red,
  // more than the alpha of 0x80.
  c.at(0, 0) = 0x80402010;
  c.at(1, 0) = 0xFFFFFFFF;
  // DSTINVERT reads only the destination, so no source DC is passed.
  ASSERT_TRUE(BitBlt(c.dc, 0, 0, 2, 1, nullptr, 0, 0, DSTINVERT));
  EXPECT_EQ(c.at(0, 0), 0x80406070u);
  EXPECT_EQ(c.at(1, 0), 0xFF000000u);
  BitBlt(c.dc, 0, 0, 2, 1, nullptr, 0, 0, DSTINVERT);
  EXPECT_EQ(c.at(0, 0), 0x80402010u);
}

TEST(GdiDc, AlphaBlendAndStretchBlt) {
  Canvas src(2, 2), dst(4, 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) src.at(x, y) = 0x80800000;  // red at alpha 128, premultiplied
  RECT all{0, 0, 4, 4};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dst.dc, &all, white);
  DeleteObject(white);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 2, 2, bf));
  // Source over white: red is 128 + 255 * 127 / 255 = 255 and blue is 0 + 127 = 127. The tolerance
  // of one allows for rounding in the blend.
  uint32_t p = dst.at(1, 1);
  EXPECT_EQ(p >> 24, 255u);
  EXPECT_NEAR((int)((p >> 16) & 0xFF), 255, 1);
  EXPECT_NEAR((int)(p & 0xFF), 127, 1);
  bf.SourceConstantAlpha = 0;
  uint32_t before = dst.at(1, 1);
  AlphaBlend(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 2, 2, bf);
  EXPECT_EQ(dst.at(1, 1), before) << "constant alpha 0 changes nothing";
  // The source would reach 1 + 2 = 3 in a bitmap of size 2. It is refused although constant alpha
  // is still 0 and nothing would have been drawn.
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 2, 2, src.dc, 1, 1, 2, 2, bf)) << "source rectangle outside the bitmap";
  // Without AC_SRC_ALPHA the source is taken as opaque.
  BLENDFUNCTION opaque{AC_SRC_OVER, 0, 255, 0};
  // The target corner is still white. Alpha is replaced by 255 and the colour bytes are taken
  // unscaled, so 0x80800000 arrives as 0xFF800000.
  ASSERT_TRUE(AlphaBlend(dst.dc, 2, 2, 2, 2, src.dc, 0, 0, 2, 2, opaque));
  EXPECT_EQ(dst.at(3, 3), 0xFF800000u);
  src.at(0, 0) = 0xFF00FF00;
  // One source pixel is stretched over all sixteen; the corner farthest from the origin shows that
  // no edge fades or picks up a neighbour.
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 1, 1, SRCCOPY));
  EXPECT_EQ(dst.at(3, 3), 0xFF00FF00u);
  // A source rectangle whose far edge overflows an int is outside the
  // bitmap too, and is refused instead of being reported as drawn.
  const int big = 0x7FFFFFFF;
  // 1 + 0x7FFFFFFF wraps to a negative number in 32 bits, which a plain comparison with the
  // bitmap's width would accept.
  EXPECT_FALSE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 1, 0, big, 1, SRCCOPY));
  EXPECT_FALSE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 1, 1, big, SRCCOPY));
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 4, 4, src.dc, 1, 0, big, 1, bf));
}

TEST(GdiDc, SystemValues) {
  EXPECT_EQ(GetSysColor(COLOR_INFOBK), RGB(255, 255, 225));
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  // The call returns the previous mode, so this also shows that a new DC starts out opaque.
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), GM_COMPATIBLE);
  DeleteDC(dc);
}

}  // namespace

namespace {

TEST(GdiIcons, IconsKeepTheirPictureHotSpotAndDraw) {
  // Premultiplied pixels, row by row: opaque red, green at half alpha, then a clear pixel and
  // opaque blue.
  uint32_t px[4] = {0xFFFF0000, 0x80008000, 0, 0xFF0000FF};
  HICON icon = GdiCreateIconFromPixels(2, 2, px, 1, 1, true);
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  // GetIconInfo hands out two bitmaps that the caller owns, which is why both are deleted below.
  ASSERT_TRUE(GetIconInfo(icon, &info));
  EXPECT_TRUE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 1u);
  BITMAP bm{};
  GetObjectW(info.hbmColor, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 2);
  // Index 1 is pixel (1, 0). Its half alpha comes back still premultiplied, without conversion.
  EXPECT_EQ(static_cast<uint32_t*>(bm.bmBits)[1], 0x80008000u);
  GetObjectW(info.hbmMask, sizeof bm, &bm);
  // Index 2 is pixel (0, 1), the clear one. The opaque pixel at index 0 is black in the mask.
  EXPECT_EQ(static_cast<uint32_t*>(bm.bmBits)[2], 0xFFFFFFFFu) << "clear pixels are white in the mask";
  EXPECT_EQ(static_cast<uint32_t*>(bm.bmBits)[0], 0xFF000000u);
  // The bitmaps are deleted before the copy is drawn, so the new icon has to own its pixels rather
  // than refer to them.
  HICON copy = CreateIconIndirect(&info);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  ASSERT_NE(copy, nullptr);
  Canvas c(4, 4);
  // Drawing at twice the size gives each source pixel a 2 x 2 block: (0, 0) comes from the red one
  // and (3, 3) from the blue one.
  ASSERT_TRUE(DrawIconEx(c.dc, 0, 0, copy, 4, 4, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(c.at(0, 0), 0xFFFF0000u);
  EXPECT_EQ(c.at(3, 3), 0xFF0000FFu);
  EXPECT_TRUE(DestroyIcon(copy));
  EXPECT_TRUE(DestroyIcon(icon));
  // A second destruction is refused, and the dead handle no longer has an object type.
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_EQ(GetObjectType(icon), 0u);
}

}  // namespace
