#include "put_image.h"

#include <X11/Xutil.h>

#include <map>

namespace win32::display {
namespace {

// Beyond this many bytes the shared-memory copy is cheaper than writing
// the pixels down the socket, and a request the server reads in one piece
// shows at once to a client that looks right after it is sent.
constexpr int kMostBytes = 16 * 1024;

// One GC per depth, made once: a GC serves every drawable of its depth.
GC gcFor(XDisplay* x, ::Window drawable, int depth) {
  static std::map<int, GC> gcs;
  auto it = gcs.find(depth);
  if (it != gcs.end()) return it->second;
  XGCValues values{};
  values.graphics_exposures = False;
  GC gc = XCreateGC(x->dpy, drawable, GCGraphicsExposures, &values);
  gcs[depth] = gc;
  return gc;
}

}  // namespace

bool putImagePart(XDisplay* x, const Native& native, cairo_surface_t* image, int srcX, int srcY, int dstX, int dstY,
                  int width, int height) {
  if (!native.xid || width <= 0 || height <= 0 || width * height * 4 > kMostBytes) return false;
  const cairo_format_t format = cairo_image_surface_get_format(image);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
  Visual* visual = native.argb && x->argbVisual ? x->argbVisual : DefaultVisual(x->dpy, x->screen);
  const int depth = native.argb && x->argbVisual ? 32 : DefaultDepth(x->dpy, x->screen);
  // cairo's pixel is a native 32-bit word 0xAARRGGBB.
  if (visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 || visual->blue_mask != 0xff) return false;
  cairo_surface_flush(image);
  const int imageWidth = cairo_image_surface_get_width(image);
  const int imageHeight = cairo_image_surface_get_height(image);
  if (srcX < 0 || srcY < 0 || srcX + width > imageWidth || srcY + height > imageHeight) return false;
  XImage* ximage =
      XCreateImage(x->dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                   reinterpret_cast<char*>(cairo_image_surface_get_data(image)), static_cast<unsigned>(imageWidth),
                   static_cast<unsigned>(imageHeight), 32, cairo_image_surface_get_stride(image));
  if (!ximage) return false;
  if (ximage->bits_per_pixel != 32) {
    ximage->data = nullptr;  // the pixels are cairo's
    XDestroyImage(ximage);
    return false;
  }
  // The words are in this machine's order; Xlib swaps them for a server
  // of the other.
  const uint32_t probe = 1;
  ximage->byte_order = *reinterpret_cast<const uint8_t*>(&probe) ? LSBFirst : MSBFirst;
  XPutImage(x->dpy, native.xid, gcFor(x, native.xid, depth), ximage, srcX, srcY, dstX, dstY,
            static_cast<unsigned>(width), static_cast<unsigned>(height));
  ximage->data = nullptr;
  XDestroyImage(ximage);
  return true;
}

}  // namespace win32::display
