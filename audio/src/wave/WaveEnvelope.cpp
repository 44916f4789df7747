// The filled envelope of a level history: the positive peaks above the
// middle line, the negative ones below it, newest column at the right.
#include "audio/AudioWaveRender.h"

#include <algorithm>

void CAudioWaveRender::DrawEnvelope(Gdiplus::Graphics& graphics, const Gdiplus::Brush* brush, const LevelEntry* entries,
                                    int count, int channels, int offset, int width, int height) {
  if (!entries || count <= 0 || channels <= 0) return;
  const int columns = count / channels;
  const float middle = static_cast<float>(height / 2);
  // The upper edge stays a pixel above the middle: silence shows as a line.
  auto upper = [&](int i) {
    return middle - std::max(static_cast<int>(entries[static_cast<size_t>(i) * channels].max / 32767.0 * middle), 1);
  };
  auto lower = [&](int i) {
    return middle - static_cast<int>(entries[static_cast<size_t>(i) * channels].min / 32767.0 * middle);
  };
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
  // Column i's levels sit at x = i - offset, and pixel column x is filled
  // between the straight lines from column x's levels to column x + 1's
  // (the newest column's carried on to the right edge). Each pixel column
  // is a fill of its own: a smoothed fill of one shape across the picture
  // shades a pixel a level or two differently with the rest of its row,
  // while one of its own depends on its two columns alone, so the picture
  // of a history moved left by k columns is, to the pixel, the earlier one
  // moved left by k, its last column and the new ones drawn again.
  for (int i = 0; i < columns; ++i) {
    const int x = i - offset;
    const bool newest = i + 1 == columns;
    const int right = newest ? std::max(width, x + 1) : x + 1;
    if (right <= 0) continue;
    if (x >= width) break;
    const int next = newest ? i : i + 1;
    const Gdiplus::PointF corners[4] = {
        Gdiplus::PointF(static_cast<float>(x), upper(i)),
        Gdiplus::PointF(static_cast<float>(right), upper(next)),
        Gdiplus::PointF(static_cast<float>(right), lower(next)),
        Gdiplus::PointF(static_cast<float>(x), lower(i)),
    };
    graphics.FillPolygon(brush, corners, 4, Gdiplus::FillModeWinding);
  }
}
