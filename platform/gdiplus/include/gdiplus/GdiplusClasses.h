// The GDI+ C++ classes: thin owners of the flat API's objects that keep the
// last status of their last call, as the GDI+ wrappers do.
#pragma once

// The flat API they own; gdiplus.h, which ends by including this file, is
// the usual way in.
#include "gdiplus/gdiplus.h"

namespace Gdiplus {

// Owns one GpImage handle and disposes it exactly once. A failed creation still gives an object,
// with the failure kept in last_, so callers ask GetLastStatus before they use the picture.
class Image {
 public:
  // Virtual, so that a Bitmap deleted through an Image pointer is destroyed properly. The handle
  // is null when creation produced none.
  virtual ~Image() {
    if (native_) GdipDisposeImage(native_);
  }
  // A copy would hold the same handle, and both destructors would dispose it.
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // The result is never null, even when the file can't be decoded; the status tells. The caller
  // deletes it.
  static Image* FromFile(LPCWSTR path) {
    GpImage* img = nullptr;
    Status s = GdipCreateBitmapFromFile(path, &img);
    return new Image(img, s);
  }
  static Image* FromStream(IStream* stream) {
    GpImage* img = nullptr;
    Status s = GdipCreateBitmapFromStream(stream, &img);
    return new Image(img, s);
  }

  // The size getters have no room for a status in their result: a failure goes to last_, and the 0
  // set beforehand is returned if the flat call writes nothing.
  UINT GetWidth() {
    UINT w = 0;
    SetStatus(GdipGetImageWidth(native_, &w));
    return w;
  }
  UINT GetHeight() {
    UINT h = 0;
    SetStatus(GdipGetImageHeight(native_, &h));
    return h;
  }
  PixelFormat GetPixelFormat() {
    PixelFormat f = 0;
    SetStatus(GdipGetImagePixelFormat(native_, &f));
    return f;
  }
  // Reading also resets: after a failure the first call returns it and a second one returns Ok,
  // unless another call has failed in between.
  Status GetLastStatus() {
    Status s = last_;
    last_ = Ok;
    return s;
  }
  UINT GetFrameDimensionsCount() {
    UINT n = 0;
    SetStatus(GdipImageGetFrameDimensionsCount(native_, &n));
    return n;
  }
  // The caller provides room for count GUIDs; GetFrameDimensionsCount gives the number to ask for.
  Status GetFrameDimensionsList(GUID* ids, UINT count) {
    return SetStatus(GdipImageGetFrameDimensionsList(native_, ids, count));
  }
  UINT GetFrameCount(const GUID* dimension) {
    UINT n = 0;
    SetStatus(GdipImageGetFrameCount(native_, dimension, &n));
    return n;
  }
  Status SelectActiveFrame(const GUID* dimension, UINT index) {
    return SetStatus(GdipImageSelectActiveFrame(native_, dimension, index));
  }
  // Comes before GetPropertyItem: the caller allocates this many bytes and passes the same size
  // along with the buffer.
  UINT GetPropertyItemSize(PROPID id) {
    UINT n = 0;
    SetStatus(GdipGetPropertyItemSize(native_, id, &n));
    return n;
  }
  Status GetPropertyItem(PROPID id, UINT size, PropertyItem* item) {
    return SetStatus(GdipGetPropertyItem(native_, id, size, item));
  }
  // The two unnamed parameters are accepted and ignored. Unlike FromFile, failure gives null, and
  // its status stays on this image. The caller deletes the thumbnail.
  Image* GetThumbnailImage(UINT width, UINT height, void* = nullptr, void* = nullptr) {
    GpImage* out = nullptr;
    Status s = SetStatus(GdipGetImageThumbnail(native_, width, height, &out));
    return s == Ok ? new Image(out, Ok) : nullptr;
  }

  GpImage* native() const { return native_; }

 protected:
  Image(GpImage* native, Status s) : native_(native), last_(s) {}
  // Only failures are stored, so a later success doesn't hide an earlier error: a failed GetWidth
  // followed by a good GetHeight still shows in GetLastStatus.
  Status SetStatus(Status s) {
    if (s != Ok) last_ = s;
    return s;
  }
  GpImage* native_;
  Status last_;
};

// Adds no data of its own; the handle lives in Image, whose destructor disposes it.
class Bitmap : public Image {
 public:
  // The base starts with a null handle and the flat call then fills native_ in place. The status
  // is assigned directly, as there is no earlier one to keep.
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB) : Image(nullptr, Ok) {
    last_ = GdipCreateBitmapFromScan0(width, height, 0, format, nullptr, &native_);
  }
  Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0) : Image(nullptr, Ok) {
    last_ = GdipCreateBitmapFromScan0(width, height, stride, format, scan0, &native_);
  }
  explicit Bitmap(LPCWSTR path) : Image(nullptr, Ok) { last_ = GdipCreateBitmapFromFile(path, &native_); }
  explicit Bitmap(IStream* stream) : Image(nullptr, Ok) { last_ = GdipCreateBitmapFromStream(stream, &native_); }

  // Wraps a flat-API bitmap; the new object owns and disposes it.
  static Bitmap* FromNative(GpBitmap* native) { return native ? new Bitmap(native, Ok) : nullptr; }
  // Hides Image::FromFile, so that Bitmap::FromFile yields a Bitmap pointer. Failure is again
  // reported by the object's status, not by null.
  static Bitmap* FromFile(LPCWSTR path) { return new Bitmap(path); }
  static Bitmap* FromStream(IStream* stream) { return new Bitmap(stream); }
  static Bitmap* FromHBITMAP(HBITMAP hbm, void* palette) {
    GpBitmap* b = nullptr;
    Status s = GdipCreateBitmapFromHBITMAP(hbm, palette, &b);
    return new Bitmap(b, s);
  }

  Bitmap* Clone(const Rect& rect, PixelFormat format) { return Clone(rect.X, rect.Y, rect.Width, rect.Height, format); }
  // The new bitmap is the caller's to delete. On failure the result is null and the status is kept
  // on this source bitmap.
  Bitmap* Clone(INT x, INT y, INT width, INT height, PixelFormat format) {
    GpBitmap* out = nullptr;
    Status s = SetStatus(GdipCloneBitmapAreaI(x, y, width, height, format, native_, &out));
    return s == Ok ? new Bitmap(out, Ok) : nullptr;
  }
  Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data) {
    return SetStatus(GdipBitmapLockBits(native_, rect, flags, format, data));
  }
  Status UnlockBits(BitmapData* data) { return SetStatus(GdipBitmapUnlockBits(native_, data)); }
  // On failure the caller's color is left alone; a null color is allowed and skips the result.
  Status GetPixel(INT x, INT y, Color* color) {
    ARGB v = 0;
    Status s = SetStatus(GdipBitmapGetPixel(native_, x, y, &v));
    if (s == Ok && color) *color = Color(v);
    return s;
  }

 private:
  // Takes over a handle that already exists, for the factories and Clone; private so that
  // ownership passes only through them.
  Bitmap(GpBitmap* native, Status s) : Image(native, s) {}
};

// Owner of the brush handle for the derived brushes, whose constructors create it and set last_.
// It can't be created by itself, as its constructor is protected.
class Brush {
 public:
  virtual ~Brush() {
    if (native_) GdipDeleteBrush(native_);
  }
  Brush(const Brush&) = delete;
  Brush& operator=(const Brush&) = delete;
  GpBrush* native() const { return native_; }
  Status GetLastStatus() {
    Status s = last_;
    last_ = Ok;
    return s;
  }

 protected:
  Brush() = default;
  GpBrush* native_ = nullptr;
  Status last_ = Ok;
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& color) { last_ = GdipCreateSolidFill(color.GetValue(), &native_); }
};

class TextureBrush : public Brush {
 public:
  // Uses the whole image as the tile. A null image becomes a null handle with a 0 x 0 area,
  // leaving the flat call to judge it.
  TextureBrush(Image* image, WrapMode wrap = WrapModeTile) {
    UINT w = image ? image->GetWidth() : 0, h = image ? image->GetHeight() : 0;
    last_ = GdipCreateTexture2I(image ? image->native() : nullptr, wrap, 0, 0, w, h, &native_);
  }
  TextureBrush(Image* image, WrapMode wrap, const Rect& rect) {
    last_ =
        GdipCreateTexture2I(image ? image->native() : nullptr, wrap, rect.X, rect.Y, rect.Width, rect.Height, &native_);
  }
  // The status goes to the caller alone; last_ is not touched, so GetLastStatus won't show it.
  Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend) {
    return GdipScaleTextureTransform(native_, sx, sy, order);
  }
};

// Keeps no status of its own: the Add calls hand theirs straight to the caller.
class GraphicsPath {
 public:
  explicit GraphicsPath(FillMode mode = FillModeAlternate) { GdipCreatePath(mode, &native_); }
  ~GraphicsPath() { GdipDeletePath(native_); }
  GraphicsPath(const GraphicsPath&) = delete;
  GraphicsPath& operator=(const GraphicsPath&) = delete;
  Status AddEllipse(INT x, INT y, INT width, INT height) { return GdipAddPathEllipseI(native_, x, y, width, height); }
  Status AddPolygon(const PointF* pts, INT count) { return GdipAddPathPolygon(native_, pts, count); }
  GpPath* native() const { return native_; }

 private:
  GpPath* native_ = nullptr;
};

// Draws on an image through a handle it owns. The image itself is not owned and is not deleted
// here.
class Graphics {
 public:
  explicit Graphics(Image* image) { last_ = GdipGetImageGraphicsContext(image ? image->native() : nullptr, &native_); }
  static Graphics* FromImage(Image* image) { return new Graphics(image); }
  ~Graphics() {
    if (native_) GdipDeleteGraphics(native_);
  }
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  Status Clear(const Color& color) { return SetStatus(GdipGraphicsClear(native_, color.GetValue())); }
  Status SetSmoothingMode(SmoothingMode mode) { return SetStatus(GdipSetSmoothingMode(native_, mode)); }
  // A null brush is passed on as a null handle rather than dereferenced. The same holds for the
  // other fill calls and for the path.
  Status FillPolygon(const Brush* brush, const PointF* pts, INT count, FillMode mode = FillModeAlternate) {
    return SetStatus(GdipFillPolygon(native_, brush ? brush->native() : nullptr, pts, count, mode));
  }
  Status FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height) {
    return SetStatus(GdipFillEllipseI(native_, brush ? brush->native() : nullptr, x, y, width, height));
  }
  // Coordinates should be all INT or all REAL: two ints followed by two floats match neither
  // overload better, and the call won't compile.
  Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
    return SetStatus(GdipFillEllipse(native_, brush ? brush->native() : nullptr, x, y, width, height));
  }
  Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
    return SetStatus(GdipFillRectangleI(native_, brush ? brush->native() : nullptr, x, y, width, height));
  }
  Status FillPath(const Brush* brush, const GraphicsPath* path) {
    return SetStatus(GdipFillPath(native_, brush ? brush->native() : nullptr, path ? path->native() : nullptr));
  }
  // Draws at the image's own pixel size: a 64 x 48 image at (10, 20) fills the 64 x 48 rectangle
  // starting there. Null is refused first because the size is read through the pointer; a failure
  // to read it is recorded on the image, not here.
  Status DrawImage(Image* image, INT x, INT y) {
    if (!image) return SetStatus(InvalidParameter);
    return DrawImage(image, x, y, (INT)image->GetWidth(), (INT)image->GetHeight());
  }
  Status DrawImage(Image* image, INT x, INT y, INT width, INT height) {
    return SetStatus(GdipDrawImageRectI(native_, image ? image->native() : nullptr, x, y, width, height));
  }
  Status DrawImage(Image* image, const Rect& rect) { return DrawImage(image, rect.X, rect.Y, rect.Width, rect.Height); }
  Status GetLastStatus() {
    Status s = last_;
    last_ = Ok;
    return s;
  }

 private:
  // Keeps the latest failure until GetLastStatus reads it, so a run of drawing calls can be
  // checked once at its end.
  Status SetStatus(Status s) {
    if (s != Ok) last_ = s;
    return s;
  }
  GpGraphics* native_ = nullptr;
  Status last_ = Ok;
};

}  // namespace Gdiplus
