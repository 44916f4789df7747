// GDI+ images and bitmaps: creation, decoding, frames, properties, locks.
#include <cstdlib>
#include <cstring>
#include <string>

#include "GpObjects.h"
#include "crt/utf8.h"
#include "gdi/GdiCairo.h"
#include "gdiplus/ImageDecode.h"

using namespace Gdiplus;

const GUID Gdiplus::FrameDimensionTime = {0x6aedbd6d, 0x3fb5, 0x418a, {0x83, 0xa6, 0x7f, 0x45, 0x22, 0x9d, 0xc8, 0x72}};
const GUID Gdiplus::FrameDimensionPage = {0x7462dc86, 0x6180, 0x4c7e, {0x8e, 0x3f, 0xee, 0x73, 0x33, 0xa7, 0xa4, 0x83}};

namespace {

// Each accepted format takes 4 bytes per pixel, and the stride and copy arithmetic below depends
// on that.
bool Supported(PixelFormat f) {
  return f == PixelFormat32bppARGB || f == PixelFormat32bppPARGB || f == PixelFormat32bppRGB;
}

// The stride is in bytes and may exceed 4 * width, so the offset is added before the cast to
// pixels.
uint32_t* Row(cairo_surface_t* s, int y) {
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + (size_t)y * cairo_image_surface_get_stride(s));
}

// Builds one surface per decoded frame, in order. If one cannot be made, deleting the image also
// destroys those already added.
GpImage* FromDecoded(DecodedImage& d) {
  auto* img = new GpImage;
  for (DecodedFrame& f : d.frames) {
    cairo_surface_t* s = GdiSurfaceFromPixels(f.width, f.height, f.pixels.data());
    if (!s) {
      delete img;
      return nullptr;
    }
    img->frames.push_back({s, f.delay});
  }
  // A GIF with a single frame counts as time-based too, so it reports the time dimension and a
  // delay list of one entry.
  img->timeFrames = d.format == "gif";
  img->format = PixelFormat32bppARGB;
  return img;
}

// Empty input gives InvalidParameter; data that cannot be decoded gives UnknownImageFormat. A
// decoding failure does not touch *out, so the caller must set it to null beforehand.
Status Decode(const void* data, size_t size, GpImage** out) {
  DecodedImage d;
  std::string why;
  if (!DecodeImageBytes(data, size, &d, &why)) return size ? UnknownImageFormat : InvalidParameter;
  *out = FromDecoded(d);
  return *out ? Ok : OutOfMemory;
}

bool SameGuid(const GUID& a, const GUID& b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }

// Copies from the active frame only and returns an image with a single frame and no delay.
GpImage* CopyArea(GpImage* src, int x, int y, int w, int h, PixelFormat format) {
  cairo_surface_t* s = GdiCopySurfaceArea(src->surface(), x, y, w, h);
  if (!s) return nullptr;
  auto* img = new GpImage;
  img->frames.push_back({s, 0});
  // The format is only a label here: the surface stays premultiplied, and pixels are converted
  // when they are read or written through a lock.
  img->format = format;
  return img;
}

}  // namespace

// The image holds one reference to each frame's surface. A cairo context made on a surface has its
// own reference, so the surface lasts until that is gone too.
GpImage::~GpImage() {
  for (Frame& f : frames) cairo_surface_destroy(f.surface);
}

// There is no global state to set up, so the token is a constant and the startup input is ignored.
Status Gdiplus::GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput*, void*) {
  if (!token) return InvalidParameter;
  *token = 1;
  return Ok;
}

void Gdiplus::GdiplusShutdown(ULONG_PTR) {}

// Lends out the active frame's surface without adding a reference, so the caller must not destroy
// it.
cairo_surface_t* GdipImageSurface(GpImage* image) { return image ? image->surface() : nullptr; }

GpStatus GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0, GpBitmap** out) {
  if (!out) return InvalidParameter;
  *out = nullptr;
  if (width <= 0 || height <= 0 || !Supported(format)) return InvalidParameter;
  // A negative stride is allowed, hence the absolute value. Both sides are computed in 64 bits, so
  // neither the most negative stride nor a huge width can overflow.
  if (scan0 && std::llabs((long long)stride) < 4LL * width) return InvalidParameter;
  cairo_surface_t* s = GdiSurfaceFromPixels(width, height, nullptr);
  if (!s) return OutOfMemory;
  if (scan0) {
    // The caller's pixels are copied in; later drawing does not reach them.
    cairo_surface_flush(s);
    for (int y = 0; y < height; ++y) {
      // scan0 is the top row even when the stride is negative: with -400, row 2 is read from scan0
      // - 800.
      const uint32_t* src = reinterpret_cast<const uint32_t*>(scan0 + (ptrdiff_t)y * stride);
      uint32_t* dst = Row(s, y);
      for (int x = 0; x < width; ++x) dst[x] = GdipToPremultiplied(src[x], format);
    }
    // The pixels were written behind cairo's back, so it must be told before it draws from or onto
    // the surface.
    cairo_surface_mark_dirty(s);
  }
  auto* img = new GpImage;
  img->frames.push_back({s, 0});
  img->format = format;
  *out = img;
  return Ok;
}

// The whole stream is read into memory before decoding. A failed read gives Win32Error, which
// keeps it apart from bad image data, and an empty stream ends as InvalidParameter in Decode.
GpStatus GdipCreateBitmapFromStream(IStream* stream, GpBitmap** out) {
  if (!out) return InvalidParameter;
  *out = nullptr;
  if (!stream) return InvalidParameter;
  std::vector<unsigned char> bytes;
  if (!GdipReadWholeStream(stream, &bytes)) return Win32Error;
  return Decode(bytes.data(), bytes.size(), out);
}

GpStatus GdipCreateBitmapFromFile(LPCWSTR path, GpBitmap** out) {
  if (!out) return InvalidParameter;
  *out = nullptr;
  if (!path) return InvalidParameter;
  // Paths leave the process as UTF-8.
  std::string utf8 = crt::WideToUtf8(path);
  DecodedImage d;
  std::string why;
  // The open failure is told apart only by the start of DecodeImageFile's message. An existing but
  // empty file therefore gives UnknownImageFormat, unlike an empty stream.
  if (!DecodeImageFile(utf8, &d, &why)) return why.rfind("cannot open", 0) == 0 ? FileNotFound : UnknownImageFormat;
  *out = FromDecoded(d);
  return *out ? Ok : OutOfMemory;
}

GpStatus GdipCreateBitmapFromHBITMAP(HBITMAP hbm, void*, GpBitmap** out) {
  if (!out) return InvalidParameter;
  *out = nullptr;
  cairo_surface_t* src = GdiSurfaceOfBitmap(hbm);
  if (!src) return InvalidParameter;
  // A temporary image lets CopyArea do the work. Its destructor drops one reference per frame, so
  // it is given an extra one; otherwise the HBITMAP's own surface would be released here.
  GpImage tmp;
  tmp.frames.push_back({cairo_surface_reference(src), 0});
  *out = CopyArea(&tmp, 0, 0, cairo_image_surface_get_width(src), cairo_image_surface_get_height(src),
                  PixelFormat32bppPARGB);
  return *out ? Ok : OutOfMemory;
}

// Width and height are those of the active frame.
GpStatus GdipGetImageWidth(GpImage* image, UINT* width) {
  if (!image || !width) return InvalidParameter;
  *width = image->width();
  return Ok;
}

GpStatus GdipGetImageHeight(GpImage* image, UINT* height) {
  if (!image || !height) return InvalidParameter;
  *height = image->height();
  return Ok;
}

GpStatus GdipGetImagePixelFormat(GpImage* image, PixelFormat* format) {
  if (!image || !format) return InvalidParameter;
  *format = image->format;
  return Ok;
}

GpStatus GdipCloneBitmapAreaI(INT x, INT y, INT width, INT height, PixelFormat format, GpBitmap* src, GpBitmap** out) {
  if (!out) return InvalidParameter;
  *out = nullptr;
  // The area must lie wholly inside the source: in an image 100 wide, x = 60 allows a width of 40
  // but not 41.
  if (!src || !Supported(format) || !GdipRectInside(x, y, width, height, src->width(), src->height()))
    return InvalidParameter;
  // During a write lock the new pixels may still be in the lock buffer, so a copy would miss them.
  if (src->locked) return WrongState;
  *out = CopyArea(src, x, y, width, height, format);
  return *out ? Ok : OutOfMemory;
}

GpStatus GdipGetImageThumbnail(GpImage* image, UINT width, UINT height, GpImage** out) {
  if (!out) return InvalidParameter;
  *out = nullptr;
  if (!image) return InvalidParameter;
  // Each side defaults on its own: a width of 0 with a height of 50 gives 120 x 50.
  if (width == 0) width = 120;
  if (height == 0) height = 120;
  cairo_surface_t* s = GdiSurfaceFromPixels((int)width, (int)height, nullptr);
  if (!s) return OutOfMemory;
  cairo_t* cr = cairo_create(s);
  // The two scales are independent, so proportions are not kept: 640 x 480 shrunk to 120 x 120
  // uses 0.1875 and 0.25.
  cairo_scale(cr, (double)width / image->width(), (double)height / image->height());
  cairo_set_source_surface(cr, image->surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  // Replaces the target's pixels, alpha included, so transparent parts of the image carry over
  // unblended.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  // The thumbnail takes over the surface's creation reference; the context's reference went with
  // cairo_destroy.
  auto* img = new GpImage;
  img->frames.push_back({s, 0});
  img->format = PixelFormat32bppPARGB;
  *out = img;
  return Ok;
}

// An image has a single dimension, time or page, and GdipImageGetFrameDimensionsList names it.
GpStatus GdipImageGetFrameDimensionsCount(GpImage* image, UINT* count) {
  if (!image || !count) return InvalidParameter;
  *count = 1;
  return Ok;
}

// Writes only the first entry, even if the caller's array has room for more.
GpStatus GdipImageGetFrameDimensionsList(GpImage* image, GUID* ids, UINT count) {
  if (!image || !ids || count < 1) return InvalidParameter;
  ids[0] = image->timeFrames ? FrameDimensionTime : FrameDimensionPage;
  return Ok;
}

// The dimension must be the image's own one: asking a GIF for pages fails instead of returning
// zero.
GpStatus GdipImageGetFrameCount(GpImage* image, const GUID* dimension, UINT* count) {
  if (!image || !dimension || !count) return InvalidParameter;
  const GUID& own = image->timeFrames ? FrameDimensionTime : FrameDimensionPage;
  if (!SameGuid(*dimension, own)) return InvalidParameter;
  *count = (UINT)image->frames.size();
  return Ok;
}

// The frame count call also checks the pointers for null. With 12 frames the valid indexes are 0
// to 11.
GpStatus GdipImageSelectActiveFrame(GpImage* image, const GUID* dimension, UINT index) {
  UINT count = 0;
  GpStatus s = GdipImageGetFrameCount(image, dimension, &count);
  if (s != Ok) return s;
  if (index >= count) return InvalidParameter;
  // GdipBitmapUnlockBits writes to the active frame, so switching during a lock would put the
  // pixels into the wrong one.
  if (image->locked) return WrongState;
  image->active = index;
  return Ok;
}

// The size covers the item and 4 bytes for each frame's delay, so 12 frames add 48 bytes.
// GdipGetPropertyItem uses the same figure to check the caller's buffer.
GpStatus GdipGetPropertyItemSize(GpImage* image, PROPID id, UINT* size) {
  if (!image || !size) return InvalidParameter;
  *size = 0;
  if (id != PropertyTagFrameDelay || !image->timeFrames) return PropertyNotFound;
  *size = (UINT)(sizeof(PropertyItem) + 4 * image->frames.size());
  return Ok;
}

GpStatus GdipGetPropertyItem(GpImage* image, PROPID id, UINT size, PropertyItem* item) {
  UINT need = 0;
  GpStatus s = GdipGetPropertyItemSize(image, id, &need);
  if (s != Ok) return s;
  if (!item || size < need) return InvalidParameter;
  // The values follow the item in the caller's buffer, as GDI+ lays it out.
  auto* values = reinterpret_cast<LONG*>(item + 1);
  for (size_t i = 0; i < image->frames.size(); ++i) values[i] = image->frames[i].delay;
  item->id = id;
  item->length = (ULONG)(4 * image->frames.size());
  item->type = PropertyTagTypeLong;
  // Points into the caller's own buffer, so the delays last as long as it does. If the bytes are
  // copied elsewhere, the pointer still refers to the old place.
  item->value = values;
  return Ok;
}

// Hands out a rectangle of the active frame in the requested format, in the bitmap's buffer or the
// caller's. The pixels are a converted copy, so changes reach the surface only through
// GdipBitmapUnlockBits.
GpStatus GdipBitmapLockBits(GpBitmap* bitmap, const GpRect* rect, UINT flags, PixelFormat format, BitmapData* data) {
  if (!bitmap || !data) return InvalidParameter;
  if (bitmap->locked) return WrongState;
  if (!Supported(format) || !(flags & (ImageLockModeRead | ImageLockModeWrite))) return InvalidParameter;
  Rect r = rect ? *rect : Rect(0, 0, bitmap->width(), bitmap->height());
  if (!GdipRectInside(r.X, r.Y, r.Width, r.Height, bitmap->width(), bitmap->height())) return InvalidParameter;
  uint32_t* target = nullptr;
  INT stride = r.Width * 4;
  if (flags & ImageLockModeUserInputBuf) {
    // The caller's rows may be padded but not shorter than the rectangle, and a negative stride is
    // refused.
    if (!data->Scan0 || data->Stride < stride) return InvalidParameter;
    target = static_cast<uint32_t*>(data->Scan0);
    stride = data->Stride;
  } else {
    // A read fills every pixel below: no zeroing first.
    if (flags & ImageLockModeRead) bitmap->lockBuffer.resize((size_t)r.Width * r.Height);
    else bitmap->lockBuffer.assign((size_t)r.Width * r.Height, 0);
    target = bitmap->lockBuffer.data();
  }
  cairo_surface_flush(bitmap->surface());
  // A write-only lock skips this: the bitmap's own buffer starts as zeros, and a caller's buffer
  // keeps what it holds.
  if (flags & ImageLockModeRead) {
    for (int y = 0; y < r.Height; ++y) {
      // Row returns a pixel pointer, so r.X is added in pixels, not bytes.
      const uint32_t* src = Row(bitmap->surface(), r.Y + y) + r.X;
      uint32_t* dst = reinterpret_cast<uint32_t*>(reinterpret_cast<BYTE*>(target) + (size_t)y * stride);
      // The surface holds premultiplied pixels already: a row copy (a
      // waveform's picture is read this way many times a second).
      if (format == PixelFormat32bppPARGB) std::memcpy(dst, src, (size_t)r.Width * 4);
      else
        for (int x = 0; x < r.Width; ++x) dst[x] = GdipFromPremultiplied(src[x], format);
    }
  }
  // The lock is recorded only after every check has passed, so a refused call leaves the bitmap
  // unlocked.
  bitmap->locked = true;
  bitmap->lockRect = r;
  bitmap->lockFlags = flags;
  bitmap->lockFormat = format;
  bitmap->lockTarget = target;
  bitmap->lockStride = stride;
  data->Width = r.Width;
  data->Height = r.Height;
  data->Stride = stride;
  data->PixelFormat = format;
  data->Scan0 = target;
  data->Reserved = 0;
  return Ok;
}

GpStatus GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* data) {
  if (!bitmap || !data) return InvalidParameter;
  // The buffer address identifies the lock, so the caller must pass back the Scan0 it was given.
  // The rectangle, stride and format come from the bitmap's own record, not from data.
  if (!bitmap->locked || data->Scan0 != bitmap->lockTarget) return WrongState;
  // After a read-only lock, changes made in the buffer are dropped.
  if (bitmap->lockFlags & ImageLockModeWrite) {
    const Rect& r = bitmap->lockRect;
    cairo_surface_flush(bitmap->surface());
    for (int y = 0; y < r.Height; ++y) {
      const uint32_t* src = reinterpret_cast<const uint32_t*>(reinterpret_cast<BYTE*>(bitmap->lockTarget) +
                                                              (size_t)y * bitmap->lockStride);
      // The whole rectangle is written back, so pixels left untouched in a write-only lock's own
      // buffer overwrite the surface with zeros.
      uint32_t* dst = Row(bitmap->surface(), r.Y + y) + r.X;
      for (int x = 0; x < r.Width; ++x) dst[x] = GdipToPremultiplied(src[x], bitmap->lockFormat);
    }
    cairo_surface_mark_dirty(bitmap->surface());
  }
  bitmap->locked = false;
  bitmap->lockBuffer.clear();
  // clear() alone would keep the memory, which for a full-size lock is as large as the picture.
  bitmap->lockBuffer.shrink_to_fit();
  bitmap->lockTarget = nullptr;
  return Ok;
}

// Reads the active frame and returns straight ARGB, whatever format the bitmap is labelled with.
GpStatus GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color) {
  if (!bitmap || !color || x < 0 || y < 0 || x >= bitmap->width() || y >= bitmap->height()) return InvalidParameter;
  if (bitmap->locked) return WrongState;
  cairo_surface_flush(bitmap->surface());
  *color = GdipFromPremultiplied(Row(bitmap->surface(), y)[x], PixelFormat32bppARGB);
  return Ok;
}

// The destructor releases the surfaces of all frames, not just the active one.
GpStatus GdipDisposeImage(GpImage* image) {
  if (!image) return InvalidParameter;
  delete image;
  return Ok;
}
