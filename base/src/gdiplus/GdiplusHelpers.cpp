/*
 * Moves pixels between GDI+ bitmaps, the framework's IBitmap and raw memory, and adds a
 * round-image maker, text measuring and two rounding helpers. The conversions lock the GDI+ side
 * as 32-bit premultiplied pixels, copy or hand over the rows, then unlock; RawPixelsToGdiBitmap
 * keeps the caller's format instead. Functions that return a bitmap pointer give the caller a new
 * object to free, or null on failure. LoadOrielBitmapFromMemory decodes through GDI+ and then
 * reuses GdiBitmapToOrielBitmap.
 */
#include "base/GdiplusHelpers.h"

#include <cmath>
#include <cstring>

using namespace Gdiplus;

// Paints the source as a texture into an ellipse that fills a transparent bitmap of the same size,
// so the corners stay clear. A source that is not square gives an oval, not a circle. The source
// is neither changed nor freed.
Bitmap* MakeRoundImage(Bitmap* source) {
  if (!source || !source->native()) return nullptr;
  GpBitmap* src = source->native();
  UINT w = 0, h = 0;
  GdipGetImageWidth(src, &w);
  GdipGetImageHeight(src, &h);
  GpBitmap* out = nullptr;
  if (GdipCreateBitmapFromScan0((INT)w, (INT)h, 0, PixelFormat32bppARGB, nullptr, &out) != Ok) return nullptr;
  // Failures past this point leave the new bitmap as it is, transparent.
  GpGraphics* g = nullptr;
  GdipGetImageGraphicsContext(out, &g);
  GpTexture* texture = nullptr;
  GdipCreateTexture2I(src, WrapModeClamp, 0, 0, (INT)w, (INT)h, &texture);
  if (texture) GdipScaleTextureTransform(texture, (REAL)w / w, (REAL)h / h, MatrixOrderPrepend);
  if (g) {
    // Smoothing has to be set before the fill, or the rim would come out jagged.
    GdipSetSmoothingMode(g, SmoothingModeAntiAlias);
    if (texture) GdipFillEllipseI(g, texture, 0, 0, (INT)w, (INT)h);
    GdipDeleteGraphics(g);
  }
  if (texture) GdipDeleteBrush(texture);
  return Bitmap::FromNative(out);
}

Bitmap* OrielBitmapToGdiBitmap(IBitmap* bitmap) {
  if (!bitmap) return nullptr;
  const int w = (int)bitmap->Width(), h = (int)bitmap->Height();
  auto* gdi = new Bitmap(w, h, PixelFormat32bppARGB);
  BitmapData data{};
  Rect all(0, 0, w, h);
  // Written as premultiplied pixels: locking as straight ARGB would have the
  // premultiplied values taken for straight ones and premultiplied again on
  // the way back.
  if (gdi->GetLastStatus() != Ok || gdi->LockBits(&all, ImageLockModeWrite, PixelFormat32bppPARGB, &data) != Ok) {
    delete gdi;
    return nullptr;
  }
  const void* bits = bitmap->GetPixelBits();
  const size_t bytes = (size_t)w * h * 4;
  // One copy serves the whole image only while rows lie back to back: 100 x 50 pixels need a
  // stride of 400 and take 20000 bytes. With another stride, or without source bits, the copy is
  // skipped and the bitmap is still returned.
  if (bits && data.Stride == w * 4) memcpy(data.Scan0, bits, bytes);
  if (gdi->UnlockBits(&data) != Ok) {
    delete gdi;
    return nullptr;
  }
  return gdi;
}

// Returns a new framework bitmap that the caller must release.
IBitmap* GdiBitmapToOrielBitmap(Bitmap* bitmap, IRenderFactory* factory) {
  if (!bitmap || !factory || !bitmap->native()) return nullptr;
  const UINT w = bitmap->GetWidth(), h = bitmap->GetHeight();
  BitmapData data{};
  Rect all(0, 0, (INT)w, (INT)h);
  // Without a lock there are no pixels to copy: nothing is made.
  if (bitmap->LockBits(&all, ImageLockModeRead, PixelFormat32bppPARGB, &data) != Ok) return nullptr;
  IBitmap* out = nullptr;
  if (factory->CreateBitmap(&out) && out) {
    // Init receives no stride, so it relies on the locked rows having no padding, which holds for
    // 32-bit pixels in a top-down buffer. The call must come before UnlockBits, since Scan0 is
    // valid only during the lock.
    if (FAILED(out->Init((int)w, (int)h, data.Scan0))) {
      out->Release();
      out = nullptr;
    }
  }
  bitmap->UnlockBits(&data);
  return out;
}

// Overwrites an existing framework bitmap instead of making a new one. Both sizes must match
// exactly, because the target's buffer is filled without clipping or scaling.
bool CopyGdiBitmapInto(Bitmap* bitmap, IBitmap* target) {
  if (!bitmap || !target || !bitmap->native()) return false;
  const UINT w = bitmap->GetWidth(), h = bitmap->GetHeight();
  if (w == 0 || h == 0 || target->Width() != w || target->Height() != h) return false;
  void* pixels = target->LockPixelBits();
  if (!pixels) return false;
  // The lock reads into the framework bitmap's own rows (32-bit pixels,
  // rows back to back), instead of a buffer of its own copied again.
  BitmapData data{};
  data.Width = w;
  data.Height = h;
  data.Stride = static_cast<INT>(w * 4);
  data.PixelFormat = PixelFormat32bppPARGB;
  data.Scan0 = pixels;
  Rect all(0, 0, (INT)w, (INT)h);
  const bool copied =
      bitmap->LockBits(&all, ImageLockModeRead | ImageLockModeUserInputBuf, PixelFormat32bppPARGB, &data) == Ok;
  // Only a lock that succeeded may be undone, while the target was locked either way and is
  // unlocked on both paths.
  if (copied) bitmap->UnlockBits(&data);
  target->UnlockPixelBits(pixels);
  return copied;
}

// Expects source rows packed without padding, in the same format as the new bitmap.
Bitmap* RawPixelsToGdiBitmap(const void* pixels, int width, int height, PixelFormat format) {
  if (!pixels) return nullptr;
  auto* gdi = new Bitmap(width, height, format);
  BitmapData data{};
  Rect all(0, 0, width, height);
  if (gdi->GetLastStatus() != Ok || gdi->LockBits(&all, ImageLockModeWrite, format, &data) != Ok) {
    delete gdi;
    return nullptr;
  }
  // GDI+ pads rows to a multiple of four bytes, so the two row lengths can differ: 5 pixels of 24
  // bits take 15 bytes in the source but 16 in the bitmap. Hence the copy goes row by row.
  const size_t rowBytes = (size_t)width * GetPixelFormatSize(format) / 8;
  for (int y = 0; y < height; ++y)
    memcpy(static_cast<BYTE*>(data.Scan0) + (size_t)y * data.Stride, static_cast<const BYTE*>(pixels) + y * rowBytes,
           rowBytes);
  if (gdi->UnlockBits(&data) != Ok) {
    delete gdi;
    return nullptr;
  }
  return gdi;
}

IBitmap* LoadOrielBitmapFromMemory(const void* bytes, size_t count, IRenderFactory* factory) {
  // A stream on a new memory block that the stream frees when released.
  IStream* stream = nullptr;
  if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK) return nullptr;
  ULONG written = 0;
  if (bytes && count) stream->Write(bytes, (ULONG)count, &written);
  Bitmap* gdi = Bitmap::FromStream(stream);
  stream->Release();
  IBitmap* out = gdi->GetLastStatus() == Ok ? GdiBitmapToOrielBitmap(gdi, factory) : nullptr;
  // The GDI+ bitmap is only a decoding step and is deleted whether or not the conversion worked.
  delete gdi;
  return out;
}

// Multi-line text is as wide as its widest line and as high as all lines together: lines of 40 x
// 16 and 55 x 16 give 55 x 32. Text that ends in a line feed has one more, empty, line measured.
SIZE MeasureTextSize(IRenderTarget* target, const SStringW& text, bool multiLine) {
  SIZE result{0, 0};
  if (!target || text.IsEmpty()) return result;
  if (!multiLine) {
    target->MeasureText(text.c_str(), text.GetLength(), &result);
    return result;
  }
  // Cut at each line feed alone; a carriage return stays with its line.
  int start = 0;
  for (;;) {
    int end = text.Find(L'\n', start);
    int len = (end < 0 ? text.GetLength() : end) - start;
    SIZE line{0, 0};
    target->MeasureText(text.c_str() + start, len, &line);
    if (line.cx > result.cx) result.cx = line.cx;
    result.cy += line.cy;
    if (end < 0) break;
    start = end + 1;
  }
  return result;
}

float FloorFloat(float value) { return (float)std::floor((double)value); }

// Rounds to the nearest integer, with halves going up: 15 at 150 percent is 22.5 and gives 23,
// while -15 gives -22. A plain cast would cut toward zero instead of flooring.
int ScaleByPercent(int value, int percent) {
  float scaled = (float)value * (float)percent / 100.0f + 0.5f;
  return (int)std::floor(scaled);
}
