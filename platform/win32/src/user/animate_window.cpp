// AnimateWindow: slides, the centre effect and blends, stepped on the
// native window while the caller waits.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "../display/native.h"
#include "../window_table.h"
#include "win32/messaging.h"
#include "win32/user32.h"

using namespace win32::detail;
namespace display = win32::display;

namespace {

constexpr int kAnimationStepMs = 10;

// What decides whether the effect is stepped: child and layered windows
// show plainly.
struct Kind {
  bool child = false;
  LONG exStyle = 0;
};

Kind kindOf(HWND hwnd) {
  std::lock_guard<std::mutex> lock(windowLock());
  auto window = lookupWindowLocked(hwnd);
  if (!window) return Kind{};
  return Kind{(window->style & WS_CHILD) != 0, window->exStyle};
}

// The visible part of the window at a step and the picture's point shown
// at its top-left. Slides move one edge per axis (the content travels with
// it); the centre effect grows or shrinks around the middle.
struct AnimationFrame {
  RECT visible;
  POINT source;
};

AnimationFrame frameAt(DWORD flags, const RECT& q, int step, int steps) {
  const bool hide = (flags & AW_HIDE) != 0;
  // Fraction of the window shown at this step.
  const double shown = hide ? 1.0 - double(step) / steps : double(step) / steps;
  const LONG w = q.right - q.left, h = q.bottom - q.top;
  const LONG sw = static_cast<LONG>(w * shown + 0.5), sh = static_cast<LONG>(h * shown + 0.5);
  AnimationFrame f{q, POINT{0, 0}};
  if (flags & AW_CENTER) {
    const LONG cx = (q.left + q.right) / 2, cy = (q.top + q.bottom) / 2;
    f.visible = RECT{cx - sw / 2, cy - sh / 2, cx - sw / 2 + sw, cy - sh / 2 + sh};
    f.source = POINT{f.visible.left, f.visible.top};
    return f;
  }
  // Showing with HOR_POSITIVE the right edge runs from left to right and
  // the picture enters from the left; hiding with it the left edge runs to
  // the right and the picture leaves that way. NEGATIVE mirrors it.
  const bool horizontal = (flags & (AW_HOR_POSITIVE | AW_HOR_NEGATIVE)) != 0;
  const bool vertical = (flags & (AW_VER_POSITIVE | AW_VER_NEGATIVE)) != 0;
  if (horizontal) {
    const bool fromLeft = hide ? (flags & AW_HOR_NEGATIVE) != 0 : (flags & AW_HOR_POSITIVE) != 0;
    if (fromLeft) {
      f.visible.left = q.left;
      f.visible.right = q.left + sw;
      f.source.x = q.right - sw;
    } else {
      f.visible.left = q.right - sw;
      f.visible.right = q.right;
      f.source.x = 0;
    }
  } else {
    f.source.x = f.visible.left;
  }
  if (vertical) {
    const bool fromTop = hide ? (flags & AW_VER_NEGATIVE) != 0 : (flags & AW_VER_POSITIVE) != 0;
    if (fromTop) {
      f.visible.top = q.top;
      f.visible.bottom = q.top + sh;
      f.source.y = q.bottom - sh;
    } else {
      f.visible.top = q.bottom - sh;
      f.visible.bottom = q.bottom;
      f.source.y = 0;
    }
  } else {
    f.source.y = f.visible.top;
  }
  return f;
}

}  // namespace

// Steps the effect every 10 ms and blocks until it is done, with the
// messages of a plain show or hide. Slides and the centre effect cut the
// window's shape to the part shown; a blend steps the window's opacity
// (seen under a compositor). Layered windows and windows of another
// process get the plain show or hide.
BOOL AnimateWindow(HWND hWnd, DWORD dwTime, DWORD dwFlags) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const bool hide = (dwFlags & AW_HIDE) != 0;
  const bool visible = IsWindowVisible(hWnd) != FALSE;
  if (hide != visible) return FALSE;  // already in the state asked for
  const Kind s = kindOf(hWnd);
  const bool shaped = (dwFlags & (AW_SLIDE | AW_CENTER)) != 0 && !(dwFlags & AW_BLEND);
  const bool blend = (dwFlags & AW_BLEND) != 0;
  const bool stepped = !s.child && !(s.exStyle & WS_EX_LAYERED) && (shaped || blend);
  const int steps = std::max<int>(1, static_cast<int>(dwTime) / kAnimationStepMs);
  RECT q{};
  GetClientRect(hWnd, &q);
  auto step = [&](int i) {
    if (blend) {
      const int a = hide ? 255 - i * 255 / steps : i * 255 / steps;
      display::nativeSetOpacity(hWnd, static_cast<BYTE>(a), true);
    } else {
      const AnimationFrame f = frameAt(dwFlags, q, i, steps);
      display::nativeAnimationFrame(hWnd, f.visible, f.source);
    }
  };
  if (!hide) {
    if (stepped) {
      if (blend) display::nativeSetOpacity(hWnd, 0, true);
      else display::nativeAnimationFrame(hWnd, RECT{0, 0, 0, 0}, POINT{0, 0});
    }
    ShowWindow(hWnd, (dwFlags & AW_ACTIVATE) ? SW_SHOW : SW_SHOWNA);
    UpdateWindow(hWnd);
    if (stepped) {
      for (int i = 1; i <= steps; ++i) {
        step(i);
        std::this_thread::sleep_for(std::chrono::milliseconds(kAnimationStepMs));
      }
      if (blend) display::nativeSetOpacity(hWnd, 255, false);
      else display::nativeAnimationEnd(hWnd);
    }
    return TRUE;
  }
  if (stepped) {
    UpdateWindow(hWnd);
    for (int i = 1; i <= steps; ++i) {
      step(i);
      std::this_thread::sleep_for(std::chrono::milliseconds(kAnimationStepMs));
    }
  }
  ShowWindow(hWnd, SW_HIDE);
  if (stepped) {
    if (blend) display::nativeSetOpacity(hWnd, 255, false);
    else display::nativeAnimationEnd(hWnd);
  }
  return TRUE;
}
