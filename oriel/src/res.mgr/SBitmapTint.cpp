/*
 * Recolours pixels towards a given colour while keeping their light and dark structure. A Tint
 * converts the target colour to hue, lightness and saturation once; Apply then gives each pixel
 * that hue and saturation, takes the lightness from the pixel itself, and blends the result with
 * the old colour by weight. The public methods wrap this for one pixel, one colour word or a whole
 * bitmap. Pixels are 32-bit premultiplied BGRA, while colour words keep red in the low byte.
 */
#include "res.mgr/SBitmapTint.h"

#include <algorithm>

#include "strings/SMap.h"

namespace ORIEL {
namespace {

struct Hls {
  int h, l, s;
};

// All three results lie in 0-255. Hue is a wheel of 256 steps with red at 0, green at 85 and blue
// at 170; pure red (255,0,0) gives h 0, l 128, s 255. Greys have no hue and get a fixed 170 with s
// 0.
Hls RgbToHls(int r, int g, int b) {
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  Hls out{};
  out.l = ((mx + mn + 1) * 255) / 510;
  if (mx == mn) {
    out.s = 0;
    out.h = 170;
    return out;
  }
  const int d = mx - mn;
  // Neither divisor can be zero: black and white have equal channels and have already returned
  // above.
  if (out.l <= 127) out.s = (d * 255 + (mx + mn) / 2) / (mx + mn);
  else out.s = (d * 255 + (510 - mx - mn) / 2) / (510 - mx - mn);
  const int rd = ((mx - r) * 42 + d / 2) / d;
  const int gd = ((mx - g) * 42 + d / 2) / d;
  const int bd = ((mx - b) * 42 + d / 2) / d;
  int h;
  if (r == mx) h = bd - gd;
  else if (g == mx) h = 85 + rd - bd;
  else h = 170 + gd - rd;
  // Reds leaning to blue come out negative: (255,0,255) gives -42, which wraps to 214.
  out.h = ((h % 256) + 256) % 256;
  return out;
}

// x is in degrees. Callers shift a 0-360 hue by at most 120 either way, so one correction by 360
// is enough.
double HueToChannel(double m1, double m2, double x) {
  if (x > 360) x -= 360;
  else if (x < 0) x += 360;
  if (x < 60) return m1 + (m2 - m1) * x / 60;
  if (x < 180) return m2;
  if (x < 240) return m1 + (m2 - m1) * (240 - x) / 60;
  return m1;
}

void HlsToRgb(int H, int L, int S, int& r, int& g, int& b) {
  const double l = L / 255.0, s = S / 255.0;
  const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
  if (s == 0) {
    r = g = b = static_cast<int>(l * 255);
    return;
  }
  const double m1 = 2 * l - m2;
  const double h = H * 360.0 / 255.0;
  r = static_cast<int>(HueToChannel(m1, m2, h + 120) * 255);
  g = static_cast<int>(HueToChannel(m1, m2, h) * 255);
  b = static_cast<int>(HueToChannel(m1, m2, h - 120) * 255);
}

struct Tint {
  Hls hls;
  int weight;  // 0-256
  explicit Tint(COLORREF c) {
    hls = RgbToHls(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    const int alpha = static_cast<int>((c >> 24) & 0xFF);
    // Only alpha 255 reaches 256, the full tint. A colour word without alpha gets 204, about 80
    // percent, rather than no effect.
    weight = alpha == 0 ? 204 : static_cast<int>(alpha / 255.0 * 256.0);
  }
  uint32_t Apply(uint32_t px) const {
    const int a = static_cast<int>(px >> 24);
    // Besides leaving clear pixels alone, this keeps a zero alpha out of the divisions below.
    if (a == 0) return px;
    int b = static_cast<int>(px & 0xFF), g = static_cast<int>((px >> 8) & 0xFF),
        r = static_cast<int>((px >> 16) & 0xFF);
    if (a != 255) {
      // Channels above alpha are not valid premultiplied colour: clamp them
      // so un-premultiplying cannot overflow a byte.
      b = std::min(b, a) * 255 / a;
      g = std::min(g, a) * 255 / a;
      r = std::min(r, a) * 255 / a;
    }
    int nr, ng, nb;
    if (weight == 256) {
      const Hls own = RgbToHls(r, g, b);
      HlsToRgb(hls.h, own.l, hls.s, nr, ng, nb);
    } else {
      // The factors add up to 1024, so the shift by 10 brings the weighted brightness back to
      // 0-255.
      const int y = (b * 117 + g * 601 + r * 306) >> 10;
      HlsToRgb(hls.h, y, hls.s, nr, ng, nb);
      // With weight 204, an old value of 100 and a tinted 200 give (100 * 52 + 200 * 204) >> 8 =
      // 179.
      nr = (r * (256 - weight) + nr * weight) >> 8;
      ng = (g * (256 - weight) + ng * weight) >> 8;
      nb = (b * (256 - weight) + nb * weight) >> 8;
    }
    if (a != 255) {
      nr = nr * a / 255;
      ng = ng * a / 255;
      nb = nb * a / 255;
    }
    auto clamp = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return (static_cast<uint32_t>(a) << 24) | (clamp(nr) << 16) | (clamp(ng) << 8) | clamp(nb);
  }
};

}  // namespace

uint32_t SBitmapTint::ColorizePixel(uint32_t pixel, COLORREF colorize) { return Tint(colorize).Apply(pixel); }

void SBitmapTint::ColorizeColor(COLORREF& color, COLORREF colorize) {
  // The colour word with red and blue exchanged is a BGRA pixel.
  const uint32_t px = (color & 0xFF00FF00u) | ((color & 0xFF) << 16) | ((color >> 16) & 0xFF);
  const uint32_t out = Tint(colorize).Apply(px);
  color = (out & 0xFF00FF00u) | ((out & 0xFF) << 16) | ((out >> 16) & 0xFF);
}

bool SBitmapTint::ColorizeBitmap(IBitmap* bitmap, COLORREF colorize) {
  if (!bitmap) return false;
  auto* px = static_cast<uint32_t*>(bitmap->LockPixelBits());
  if (!px) return false;
  const Tint tint(colorize);
  // Apply depends on the pixel value alone, so each distinct colour is computed once and repeats
  // are looked up.
  SMap<uint32_t, uint32_t> done(17, 0.75f, 0.25f, 2.25f, 10);
  const size_t n = static_cast<size_t>(bitmap->Width()) * bitmap->Height();
  for (size_t i = 0; i < n; ++i) {
    uint32_t result;
    if (!done.Lookup(px[i], result)) {
      result = tint.Apply(px[i]);
      done.SetAt(px[i], result);
    }
    px[i] = result;
  }
  bitmap->UnlockPixelBits(px);
  return true;
}

}  // namespace ORIEL
