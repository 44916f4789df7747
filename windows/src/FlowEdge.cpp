/*
 * Computes where a floating window starts and how it slides, step by step, past the left or right
 * end of the screens and back. The functions keep no state and move nothing: the caller passes the
 * present rectangle and applies the left coordinate it gets. An unchanged coordinate means the
 * window is at rest.
 */
#include "windows/FlowEdge.h"

#include <algorithm>

namespace {
constexpr int kLeftZone = 20;
constexpr int kRightZone = 10;
constexpr int kLeftStep = 3;
constexpr int kRightStep = 5;
constexpr int kLeftVisible = 5;
constexpr int kRightVisible = 10;
constexpr int kStartFromRight = 200;
constexpr int kStartFromTop = 60;

bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
}  // namespace

FlowBounds FlowBoundsOfMonitors(const std::vector<RECT>& monitors, int screenWidth) {
  if (monitors.size() < 2) return {0, screenWidth};
  FlowBounds b{monitors.front().left, monitors.front().right};
  for (const RECT& m : monitors) {
    b.left = std::min<int>(b.left, m.left);
    b.right = std::max<int>(b.right, m.right);
  }
  return b;
}

POINT FlowStartPosition(const RECT& primaryWork, FlowBounds bounds, int width) {
  const int right = primaryWork.right;
  // With the work area ending at 1920 and no screen further right, the window starts at 1720; with
  // one, it starts flush against 1920.
  return {right >= bounds.right ? right - kStartFromRight : right - width, primaryWork.top + kStartFromTop};
}

bool FlowOutsideEveryMonitor(const RECT& rect, const std::vector<RECT>& monitors) {
  // With no monitor known, the window counts as visible and is left alone.
  if (monitors.empty()) return false;
  for (const RECT& m : monitors) {
    if (rect.left < m.right && rect.right > m.left && rect.top < m.bottom && rect.bottom > m.top) return false;
  }
  return true;
}

int FlowEdgeStep(const RECT& rect, FlowBounds bounds, POINT cursor, bool buttonDown) {
  if (buttonDown) return rect.left;
  const int width = rect.right - rect.left;
  const bool over = Contains(rect, cursor);
  if (rect.left < bounds.left + kLeftZone) {
    if (over) {
      if (rect.left >= bounds.left) return bounds.left;
      const int next = rect.left + kLeftStep;
      // A step that would pass the edge by a pixel or two lands on it.
      return next > bounds.left && next - bounds.left <= 2 ? bounds.left : next;
    }
    // With a left bound of 0 and a width of 100, the window goes down by 3 to -95, leaving 5
    // pixels to point at.
    const int hidden = bounds.left - width + kLeftVisible;
    return rect.left <= hidden ? hidden : rect.left - kLeftStep;
  }
  if (bounds.right - rect.right < kRightZone) {
    if (over) {
      const int shown = bounds.right - width;
      return rect.left <= shown ? shown : rect.left - kRightStep;
    }
    const int hidden = bounds.right - kRightVisible;
    return rect.left >= hidden ? hidden : rect.left + kRightStep;
  }
  return rect.left;
}
