/*
 * Gives a window skinned scroll bars that it draws and operates itself, outside the client area.
 * One SCROLLINFO per direction holds range, page and position; GetBarRect and PartRectFor turn it
 * into rectangles that painting and hit testing share. Mouse input, timers, the wheel and scroll
 * messages arrive through HandleSwndMessage and change the position through HandleScrollCode,
 * which clamps it and repaints. hit_ remembers the part under the mouse, dragMode_ is 0, 1 for a
 * vertical or 2 for a horizontal drag, and nTrackPos is -1 except while a tracked position
 * overrides nPos. Changes to bar visibility or width must be followed by SWM_NCCALCSIZE to refresh
 * client_.
 */
#include "control/SPanel.h"

#include <algorithm>

#include "control/SControlPaint.h"
#include "core/SwndContainer.h"
#include "res.mgr/SSkinPool.h"
#include "res.mgr/SSkinScrollbar.h"

namespace ORIEL {

namespace {

constexpr int kMinThumb = 18;
constexpr int kWheelDelta = 120;
const wchar_t kSystemScrollbar[] = L"_skin.sys.scrollbar";

// The SHORT casts keep the sign: 0xFFFB becomes -5, not 65531, which matters when a captured mouse
// goes left of or above the origin.
POINT PointOfLParam(LPARAM lParam) {
  return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}

// Returns null when the pool is absent, the name is unknown or the skin is of another class, so
// callers must be ready for null.
ISkinObj* ScrollbarSkin(const SStringW& name, int scale) {
  SSkinPoolMgr* skins = SSkinPoolMgr::getSingletonPtr();
  ISkinObj* skin = skins ? skins->GetSkin(name, scale) : nullptr;
  return skin && skin->IsClass(L"scrollbar") ? skin : nullptr;
}

// Raise to the minimum, then hold inside the range the page leaves.
int ClampPosition(const SCROLLINFO& si, int position) {
  position = std::max(position, si.nMin);
  // The last position is the one that shows the final page: range 0 to 99 with page 25 gives 99 -
  // 25 + 1 = 75. When the page exceeds the range this falls below nMin, and the outer max below
  // brings it back to nMin.
  const int last = si.nPage == 0 ? si.nMax : si.nMax - static_cast<int>(si.nPage) + 1;
  return std::max(std::min(position, last), si.nMin);
}

}  // namespace

SPanel::SPanel() {
  skinName_ = kSystemScrollbar;
  skin_ = ScrollbarSkin(skinName_, 100);
}

// --- attributes ---------------------------------------------------------

HRESULT SPanel::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  HRESULT hr = S_FALSE;
  if (AttrNameIs(name, L"sbSkin")) {
    ISkinObj* skin = ScrollbarSkin(value, GetScale());
    // An unusable skin fails the attribute and leaves the former skin and name in place.
    if (!skin) return E_FAIL;
    skin_ = skin;
    skinName_ = value;
    hr = S_OK;
  } else if (AttrNameIs(name, L"sbArrowSize")) {
    arrowSize_ = SLayoutSize::FromString(value);
  } else if (AttrNameIs(name, L"sbWid")) {
    barWidth_ = SLayoutSize::FromString(value);
    hr = S_OK;
  } else if (AttrNameIs(name, L"sbLeft") || AttrNameIs(name, L"sbRight") || AttrNameIs(name, L"sbTop") ||
             AttrNameIs(name, L"sbBottom")) {
    SLayoutSize& inset = AttrNameIs(name, L"sbLeft")    ? left_
                         : AttrNameIs(name, L"sbRight") ? right_
                         : AttrNameIs(name, L"sbTop")   ? top_
                                                        : bottom_;
    inset = SLayoutSize::FromString(value);
    hr = S_OK;
  } else if (AttrNameIs(name, L"sbEnable")) {
    enabledBars_ = ParseAttrInt(value);
    hr = S_OK;
  } else if (AttrNameIs(name, L"updateInterval")) {
    updateInterval_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"scrollSpeed")) {
    lineSize_ = ParseAttrInt(value);
  } else {
    return SWindow::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, hr);
}

void SPanel::UpdateScale(int scale) {
  SWindow::UpdateScale(scale);
  // The skin is looked up again by name because the pool hands out skins by scale. If none exists
  // for the new scale, the current one stays in use.
  if (ISkinObj* scaled = ScrollbarSkin(skinName_, scale)) skin_ = scaled;
  SendSwndMessage(SWM_NCCALCSIZE);
}

void SPanel::Colorize(COLORREF color) {
  SWindow::Colorize(color);
  if (skin_) skin_->ApplyColorize(color);
}

// --- bars ---------------------------------------------------------------

BOOL SPanel::ShowScrollBar(int bars, BOOL show) {
  shownBars_ = show ? (shownBars_ | bars) : (shownBars_ & ~bars);
  // Showing or hiding a bar changes how much room is left for the client area, so client_ has to
  // be computed again before the repaint.
  SendSwndMessage(SWM_NCCALCSIZE);
  Invalidate();
  return TRUE;
}

BOOL SPanel::EnableScrollBar(int bars, BOOL enable) {
  enabledBars_ = enable ? (enabledBars_ | bars) : (enabledBars_ & ~bars);
  if (bars & kBarVert) InvalidateRect(GetBarRect(true), false);
  if (bars & kBarHorz) InvalidateRect(GetBarRect(false), false);
  return TRUE;
}

// Moves through HandleScrollCode as if the thumb had been dropped at the position, so the same
// clamping and repainting apply. Returns FALSE when the clamped position equals the current one.
BOOL SPanel::SetScrollPos(bool vertical, int position, BOOL redraw) {
  position = ClampPosition(Info(vertical), position);
  LockUpdate();
  const BOOL moved = HandleScrollCode(vertical, SB_THUMBPOSITION, position);
  UnlockUpdate();
  if (!moved) return FALSE;
  if (redraw) InvalidateRect(GetBarRect(vertical), false);
  Invalidate();
  return TRUE;
}

BOOL SPanel::SetBarRange(bool vertical, int minimum, int maximum, BOOL redraw) {
  SCROLLINFO& si = Info(vertical);
  si.nMin = minimum;
  si.nMax = maximum;
  // A narrower range can leave the old position outside it, so it is clamped again here.
  si.nPos = ClampPosition(si, si.nPos);
  if (redraw) InvalidateRect(GetBarRect(vertical), false);
  return TRUE;
}

BOOL SPanel::GetScrollRange(bool vertical, int* minimum, int* maximum) const {
  if (minimum) *minimum = Info(vertical).nMin;
  if (maximum) *maximum = Info(vertical).nMax;
  return TRUE;
}

void SPanel::SetBarInfo(const SCROLLINFO& record, bool vertical) {
  SCROLLINFO& si = Info(vertical);
  if (record.fMask & SIF_RANGE) {
    si.nMin = record.nMin;
    si.nMax = record.nMax;
  }
  if (record.fMask & SIF_PAGE) si.nPage = record.nPage;
  if (record.fMask & SIF_POS) si.nPos = record.nPos;
  if (record.fMask & SIF_TRACKPOS) si.nTrackPos = record.nTrackPos;
  // Clamping waits until range, page and position are all stored, because the limit depends on the
  // three together. A record that changes just the page can therefore move the position too.
  si.nPos = ClampPosition(si, si.nPos);
}

// An explicit width wins; otherwise the skin's ideal size is used, and 0 when the skin is null or
// not an SSkinScrollbar.
int SPanel::GetScrollBarWidth() const {
  if (barWidth_.IsValid()) return barWidth_.ToPixels(GetScale());
  const auto* sb = dynamic_cast<const SSkinScrollbar*>(skin_);
  return sb ? sb->GetIdealSize() : 0;
}

int SPanel::GetArrowSize() const {
  if (arrowSize_.IsValid()) return arrowSize_.ToPixels(GetScale());
  const auto* sb = dynamic_cast<const SSkinScrollbar*>(skin_);
  return sb && sb->HasIdealSize() ? sb->GetIdealSize() : 0;
}

void SPanel::ThrottledUpdate() {
  const DWORD now = GetTickCount();
  // The unsigned subtraction stays correct when the tick count wraps: from 0xFFFFFFF0 to 0x10
  // gives 32.
  if (now - lastUpdate_ < static_cast<DWORD>(updateInterval_)) return;
  if (ISwndContainer* c = GetContainer()) c->UpdateNow();
  lastUpdate_ = now;
}

// --- geometry -----------------------------------------------------------

RECT SPanel::GetBarRect(bool vertical) const {
  RECT rc{0, 0, 0, 0};
  if (!(shownBars_ & BarBit(vertical))) return rc;
  rc = SWindow::ClientRect();
  const int w = GetScrollBarWidth();
  const int scale = GetScale();
  if (vertical) {
    rc.left = rc.right - w;
    if (shownBars_ & kBarHorz) rc.bottom -= w;
    rc.top += top_.ToPixels(scale);
    rc.bottom -= bottom_.ToPixels(scale);
  } else {
    rc.top = rc.bottom - w;
    if (shownBars_ & kBarVert) rc.right -= w;
    rc.left += left_.ToPixels(scale);
    rc.right -= right_.ToPixels(scale);
  }
  return rc;
}

// The thumb takes the same share of the rail as the page takes of the range, but at least
// kMinThumb: on a rail of 200 with range 400, page 50 gives 25, while page 10 gives 5 and is
// raised to 18. A rail shorter than kMinThumb gets no thumb. The product is formed in 64 bits so
// large pages do not overflow.
int SPanel::ThumbLength(int railLength, int page, int range) const {
  long long t = range > 0 ? static_cast<long long>(railLength) * page / range : railLength;
  if (railLength < kMinThumb) return 0;
  return static_cast<int>(std::clamp<long long>(t, kMinThumb, railLength));
}

// Lays the bar out as arrow, page-up area, thumb, page-down area, arrow, for a given position.
// Example: length 200, arrows 16, range 0 to 99, page 25, position 25. The rail is 168, the thumb
// 168 * 25 / 100 = 42, leaving 126 free; the offset is 126 * 25 / 75 = 42, so the thumb runs from
// 58 to 100. An inverted range or hidden bar gives an empty rectangle.
RECT SPanel::PartRectFor(bool vertical, int part, int position) const {
  const RECT bar = GetBarRect(vertical);
  const SCROLLINFO& si = Info(vertical);
  RECT rc{0, 0, 0, 0};
  if (IsRectEmpty(&bar) || si.nMax < si.nMin) return rc;
  const int page = static_cast<int>(si.nPage);
  const int length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
  const int a = GetArrowSize();
  // Widens the range to at least one page, so a page larger than the content yields a thumb that
  // fills the rail.
  const int effMax = std::max(si.nMax, si.nMin + page - 1);
  const int rail = std::max(length - 2 * a, 0);
  int thumb = si.nMin + page == effMax + 1 ? rail : ThumbLength(rail, page, effMax - si.nMin + 1);
  if (rail < kMinThumb) thumb = 0;
  else thumb = std::clamp(thumb, kMinThumb, rail);
  // On a bar too short for both arrows they split it in half: length 20 with arrows of 16 gives 10
  // each and no rail.
  const int arrow = length - 2 * a <= 0 ? length / 2 : a;
  const int free = rail - thumb;
  const long long divisor = static_cast<long long>(si.nMax) - page - si.nMin + 1;
  // A divisor of 0 or less means there is nowhere to scroll, and dividing by it must be avoided.
  long long offset = divisor > 0 ? free * (static_cast<long long>(position) - si.nMin) / divisor : free / 2;
  offset = std::clamp<long long>(offset, 0, std::max(free, 0));
  int from = 0, to = 0;
  switch (part) {
    case kPartLineUp:
      from = 0;
      to = arrow;
      break;
    case kPartThumb:
      from = arrow + static_cast<int>(offset);
      to = from + thumb;
      break;
    case kPartPageUp:
      from = arrow;
      to = arrow + static_cast<int>(offset);
      break;
    case kPartPageDown:
      from = arrow + static_cast<int>(offset) + thumb;
      to = length - arrow;
      break;
    case kPartLineDown:
      from = length - arrow;
      to = length;
      break;
    default: return rc;
  }
  if (vertical) rc = RECT{bar.left, bar.top + from, bar.right, bar.top + to};
  else rc = RECT{bar.left + from, bar.top, bar.left + to, bar.bottom};
  return rc;
}

RECT SPanel::GetPartRect(bool vertical, int part) const {
  const SCROLLINFO& si = Info(vertical);
  // While a tracked position is set it decides where the thumb appears, ahead of nPos.
  return PartRectFor(vertical, part, si.nTrackPos != -1 ? si.nTrackPos : si.nPos);
}

SPanel::HitInfo SPanel::HitTest(POINT pt) const {
  for (bool vertical : {false, true}) {
    const RECT bar = GetBarRect(vertical);
    if (!PtInRect(&bar, pt)) continue;
    for (int part : {kPartLineUp, kPartLineDown, kPartThumb, kPartPageUp, kPartPageDown}) {
      const RECT rc = GetPartRect(vertical, part);
      if (PtInRect(&rc, pt)) return HitInfo{part, vertical};
    }
    // Inside a bar but on none of its parts, for instance when the range is inverted: the
    // direction is still reported.
    return HitInfo{kPartNone, vertical};
  }
  return HitInfo{};
}

// Must give the same thumb length as PartRectFor, since DragThumbTo converts pixels to positions
// with it. A page larger than the range is held to the rail by ThumbLength.
int SPanel::SlideLength(bool vertical) const {
  const RECT bar = GetBarRect(vertical);
  const SCROLLINFO& si = Info(vertical);
  const int length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
  const int rail = std::max(length - 2 * GetArrowSize(), 0);
  return ThumbLength(rail, static_cast<int>(si.nPage), si.nMax - si.nMin + 1);
}

// During a drag the whole window counts as non-client, so the mouse keeps steering the thumb after
// it strays off the bar.
BOOL SPanel::IsNonClientPoint(POINT pt) const { return dragMode_ != 0 || !PtInRect(&client_, pt); }

// --- scrolling ----------------------------------------------------------

BOOL SPanel::HandleScrollCode(bool vertical, int code, int position) {
  SCROLLINFO& si = Info(vertical);
  const int page = static_cast<int>(si.nPage);
  int target = si.nPos;
  switch (code) {
    case SB_LINEUP: target -= GetScrollLineSize(vertical); break;
    case SB_LINEDOWN: target += GetScrollLineSize(vertical); break;
    case SB_PAGEUP: target -= page; break;
    case SB_PAGEDOWN: target += page; break;
    case SB_TOP: target = si.nMin; break;
    case SB_BOTTOM: target = si.nMax - page + 1; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: target = position; break;
    default: break;
  }
  target = ClampPosition(si, target);
  if (target == si.nPos) return FALSE;
  si.nPos = target;
  // While tracking, DragThumbTo paints the thumb itself and still needs nTrackPos, so both are
  // left alone for SB_THUMBTRACK.
  if (code != SB_THUMBTRACK && IsVisible(TRUE) && IsScrollBarEnable(vertical)) {
    si.nTrackPos = -1;
    RepaintParts(vertical, {{kPartPageDown, kStateNormal}, {kPartThumb, kStateNormal}});
  }
  Invalidate();
  return TRUE;
}

LRESULT SPanel::ForwardWheel(UINT msg, WPARAM wParam, LPARAM lParam) {
  SWindow* parent = GetParent();
  return parent ? parent->SendSwndMessage(msg, wParam, lParam) : 0;
}

// Collects wheel movement into whole notches of 120 and keeps the rest for the next message: a
// remainder of 50 plus a delta of 100 makes one step and leaves 30. Division truncates toward
// zero, so -150 likewise gives one step down and leaves -30.
LRESULT SPanel::OnMouseWheel(WPARAM wParam, LPARAM lParam) {
  const int sum = static_cast<short>(wheelRemainder_ + static_cast<short>(HIWORD(wParam)));
  const int steps = sum / kWheelDelta;
  wheelRemainder_ = static_cast<short>(sum - steps * kWheelDelta);
  int left = std::abs(steps);
  while (left > 0) {
    if (!HandleScrollCode(true, steps <= 0 ? SB_LINEDOWN : SB_LINEUP, 0)) break;
    ThrottledUpdate();
    --left;
  }
  if (left > 0) {
    // Steps this panel could not use go to the parent with their sign: of three steps down with
    // one used, -240 is passed on.
    const short rest = static_cast<short>((steps < 0 ? -left : left) * kWheelDelta);
    ForwardWheel(WM_MOUSEWHEEL, MAKEWPARAM(LOWORD(wParam), rest), lParam);
  }
  if (steps != 0) {
    // The content moved under the mouse: hover and cursor follow it.
    if (HWND host = GetContainer() ? GetContainer()->GetHostHwnd() : nullptr) {
      SendMessageW(host, WM_MOUSEMOVE, LOWORD(wParam), lParam);
      SendMessageW(host, WM_SETCURSOR, reinterpret_cast<WPARAM>(host), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    }
  }
  return 0;
}

// --- painting -----------------------------------------------------------

void SPanel::DrawPart(IRenderTarget* rt, bool vertical, int part, int state) {
  if (!skin_) return;
  // Both page parts stand for the whole rail between the arrows, not just the stretch beside the
  // thumb. Drawing one covers the thumb, so the thumb must be drawn after it.
  const RECT rc = part == kPartPageUp || part == kPartPageDown
                      ? [&] {
                          RECT r = GetBarRect(vertical);
                          const int a = GetArrowSize();
                          if (vertical) r.top += a, r.bottom -= a;
                          else r.left += a, r.right -= a;
                          return r;
                        }()
                      : GetPartRect(vertical, part);
  if (IsRectEmpty(&rc)) return;
  // Packs direction, state and part into one skin index: vertical, state 2 and part 3 make
  // 0x01020003.
  skin_->DrawByIndex(
      rt, &rc,
      static_cast<int>((vertical ? 1u : 0u) << 24 | static_cast<unsigned>(state) << 16 | static_cast<unsigned>(part)));
}

// Draws the parts in the order listed, so callers put kPartPageDown before kPartThumb.
void SPanel::RepaintParts(bool vertical, std::initializer_list<std::pair<int, int>> parts) {
  PaintAtOnce(this, GetBarRect(vertical), false, [&](IRenderTarget* rt) {
    for (const auto& [part, state] : parts) DrawPart(rt, vertical, part, state);
  });
}

int SPanel::BaseState(bool vertical) const {
  return IsDisabled(TRUE) || !IsScrollBarEnable(vertical) ? kStateDisabled : kStateInactive;
}

void SPanel::OnNcPaint(IRenderTarget* rt) {
  SWindow::OnNcPaint(rt);
  for (bool vertical : {true, false}) {
    if (!HasScrollBar(vertical)) continue;
    const int base = BaseState(vertical);
    const bool dragged = dragMode_ == (vertical ? 1 : 2);
    DrawPart(rt, vertical, kPartLineUp, base);
    DrawPart(rt, vertical, kPartLineDown, base);
    DrawPart(rt, vertical, kPartPageDown, dragged ? kStateHover : base);
    const bool hovered = hit_.part == kPartThumb && hit_.vertical == vertical;
    DrawPart(rt, vertical, kPartThumb, dragged ? kStatePushed : hovered ? kStateHover : base);
  }
  if (HasScrollBar(true) && HasScrollBar(false) && skin_) {
    const RECT area = SWindow::ClientRect();
    const int w = GetScrollBarWidth();
    const RECT corner{area.right - w, area.bottom - w, area.right, area.bottom};
    // The bare part number leaves the direction and state bits of the index at 0.
    skin_->DrawByIndex(rt, &corner, kPartCorner);
  }
}

void SPanel::OnNcCalcSize() {
  client_ = SWindow::ClientRect();
  const int w = GetScrollBarWidth();
  if (shownBars_ & kBarVert) client_.right -= w;
  if (shownBars_ & kBarHorz) client_.bottom -= w;
  // A window smaller than its bars would give an inverted rectangle; the client area collapses to
  // empty instead.
  client_.right = std::max(client_.right, client_.left);
  client_.bottom = std::max(client_.bottom, client_.top);
  Invalidate();
}

// --- mouse --------------------------------------------------------------

void SPanel::OnNcLButtonDown(POINT pt) {
  hit_ = HitTest(pt);
  if (hit_.part == kPartNone || !IsScrollBarEnable(hit_.vertical)) return;
  SetCapture();
  const bool vertical = hit_.vertical;
  if (hit_.part == kPartLineUp || hit_.part == kPartLineDown) RepaintParts(vertical, {{hit_.part, kStatePushed}});
  if (hit_.part == kPartThumb) {
    dragMode_ = vertical ? 1 : 2;
    dragStart_ = pt;
    dragStartPos_ = Info(vertical).nPos;
    // Backdating by one interval lets the next ThrottledUpdate through without waiting.
    lastUpdate_ = GetTickCount() - static_cast<DWORD>(updateInterval_);
    RepaintParts(vertical, {{kPartPageDown, kStateHover}, {kPartThumb, kStatePushed}});
    return;
  }
  // Part numbers double as scroll codes here, so the arrow and page parts must keep the values of
  // the matching SB_ codes.
  HandleScrollCode(vertical, hit_.part, Info(vertical).nPos);
  repeating_ = true;
  SetTimer(kTimerFirstRepeat, 500);
}

// A tick that was already queued when the button came up scrolls nothing.
void SPanel::OnTimer(UINT id) {
  if (!repeating_) return;
  if (id == kTimerFirstRepeat) {
    KillTimer(kTimerFirstRepeat);
    SetTimer(kTimerRepeat, 50);
  }
  // Codes 0 to 3 are the line and page steps, which do not read the position. Code 4 is
  // SB_THUMBPOSITION, which would jump to the 0 passed here.
  if (hit_.part < 4) HandleScrollCode(hit_.vertical, hit_.part, 0);
}

void SPanel::OnNcLButtonUp(POINT pt) {
  ReleaseCapture();
  if (dragMode_ != 0) {
    const bool vertical = dragMode_ == 1;
    // Cleared first, because OnNcMouseMove at the end would otherwise carry on with the drag.
    dragMode_ = 0;
    SCROLLINFO& si = Info(vertical);
    // Tracking has already moved nPos, so this changes something only if nPos was altered since.
    // Resetting nTrackPos afterwards makes GetPartRect follow nPos again.
    if (si.nTrackPos != -1) HandleScrollCode(vertical, SB_THUMBPOSITION, si.nTrackPos);
    si.nTrackPos = -1;
    RepaintParts(vertical, {{kPartPageDown, kStateNormal}, {kPartThumb, kStateNormal}});
  } else if ((hit_.part == kPartLineUp || hit_.part == kPartLineDown) && IsScrollBarEnable(hit_.vertical)) {
    RepaintParts(hit_.vertical, {{hit_.part, kStateNormal}});
  }
  repeating_ = false;
  KillTimer(kTimerFirstRepeat);
  KillTimer(kTimerRepeat);
  // Forgetting the old part makes OnNcMouseMove treat the release point as a fresh arrival and
  // redraw the hover state there.
  hit_.part = kPartNone;
  OnNcMouseMove(pt);
}

void SPanel::DragThumbTo(POINT pt) {
  const bool vertical = dragMode_ == 1;
  SCROLLINFO& si = Info(vertical);
  const int delta = vertical ? pt.y - dragStart_.y : pt.x - dragStart_.x;
  const RECT bar = GetBarRect(vertical);
  const int length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
  const int rail = std::max(length - 2 * GetArrowSize(), 0);
  const int slide = SlideLength(vertical);
  const long long span = static_cast<long long>(si.nMax) - si.nPage - si.nMin + 1;
  // Reverses the layout in PartRectFor: with rail 168, thumb 42 and span 75, a drag of 42 pixels
  // gives 75 * 42 / 126 = 25 positions. A thumb that fills the rail leaves no travel, and the test
  // also avoids dividing by zero.
  const long long offset = rail == slide ? 0 : span * delta / (rail - slide);
  const int track =
      ClampPosition(si, static_cast<int>(std::clamp<long long>(dragStartPos_ + offset, INT_MIN, INT_MAX)));

  // The thumb follows the mouse from where the drag began, inside the rail.
  RECT thumb = PartRectFor(vertical, kPartThumb, dragStartPos_);
  const int a = length - 2 * GetArrowSize() <= 0 ? length / 2 : GetArrowSize();
  const int railStart = (vertical ? bar.top : bar.left) + a;
  const int railEnd = (vertical ? bar.bottom : bar.right) - a;
  int& lo = vertical ? thumb.top : thumb.left;
  int& hi = vertical ? thumb.bottom : thumb.right;
  // Limits the travel to the rail: a thumb at 58 to 100 on a rail from 16 to 184 can move between
  // -42 and 84. It is placed by pixels, not by track, so it glides even when one position spans
  // many pixels.
  const int moved = std::clamp(delta, railStart - lo, railEnd - hi);
  lo += moved;
  hi += moved;
  PaintAtOnce(this, bar, false, [&](IRenderTarget* rt) {
    DrawPart(rt, vertical, kPartPageDown, kStateHover);
    if (skin_ && !IsRectEmpty(&thumb))
      skin_->DrawByIndex(rt, &thumb, static_cast<int>((vertical ? 1u : 0u) << 24 | kStatePushed << 16 | kPartThumb));
  });
  // Mouse moves that stay within the same position repaint the thumb but do not scroll the content
  // again.
  if (track != si.nTrackPos) {
    si.nTrackPos = track;
    HandleScrollCode(vertical, SB_THUMBTRACK, track);
  }
}

// Keeps hover drawing in step with the mouse and acts only when the part changes. Within one bar
// just the parts affected are redrawn; on entering a bar the previous one is reset through
// OnNcMouseLeave and the new one is drawn whole.
void SPanel::OnNcMouseMove(POINT pt) {
  if (dragMode_ != 0) {
    DragThumbTo(pt);
    return;
  }
  const HitInfo hit = HitTest(pt);
  if (hit.part == kPartNone) {
    OnNcMouseLeave();
    return;
  }
  if (hit == hit_) return;
  const bool vertical = hit.vertical;
  const bool enabled = IsScrollBarEnable(vertical);
  const bool arrow = hit.part == kPartLineUp || hit.part == kPartLineDown;
  if (hit_.part != kPartNone && hit_.vertical == vertical) {
    if (hit_.part == kPartLineUp || hit_.part == kPartLineDown) RepaintParts(vertical, {{hit_.part, kStateNormal}});
    else if (hit_.part == kPartThumb)
      RepaintParts(vertical, {{kPartPageDown, kStateHover}, {kPartThumb, kStateNormal}});
    if (enabled) {
      if (arrow) RepaintParts(vertical, {{hit.part, kStateHover}});
      else if (hit.part == kPartThumb)
        RepaintParts(vertical, {{kPartPageDown, kStateNormal}, {kPartThumb, kStateHover}});
    }
  } else {
    if (hit_.part != kPartNone) OnNcMouseLeave();
    if (enabled) {
      auto stateOf = [&](int part, int otherwise) { return part == hit.part ? kStateHover : otherwise; };
      RepaintParts(vertical, {{kPartLineUp, stateOf(kPartLineUp, kStateNormal)},
                              {kPartPageDown, kStateHover},
                              {kPartLineDown, stateOf(kPartLineDown, kStateNormal)},
                              {kPartThumb, stateOf(kPartThumb, kStateNormal)}});
    }
  }
  hit_ = hit;
}

void SPanel::OnNcMouseLeave() {
  // A drag goes on when the mouse leaves the bar, so its pushed look and hit_ must survive.
  if (dragMode_ != 0 || hit_.part == kPartNone || !IsVisible(TRUE)) return;
  if (IsScrollBarEnable(hit_.vertical))
    RepaintParts(hit_.vertical, {{kPartLineUp, kStateInactive},
                                 {kPartPageDown, kStateInactive},
                                 {kPartThumb, kStateInactive},
                                 {kPartLineDown, kStateInactive}});
  hit_ = HitInfo{};
}

void SPanel::OnShowWindow(BOOL show, UINT status) {
  // Hiding the window in mid-drag ends the drag as a button release would, giving up the capture
  // and clearing dragMode_ and nTrackPos.
  if (!show && dragMode_ != 0) OnNcLButtonUp(POINT{0, 0});
  SWindow::OnShowWindow(show, status);
}

// --- messages -----------------------------------------------------------

BOOL SPanel::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  switch (msg) {
    case SWM_NCCALCSIZE: OnNcCalcSize(); return TRUE;
    case WM_NCLBUTTONDOWN:
    // A double click counts as another press, so fast clicking on an arrow does not lose every
    // second step.
    case WM_NCLBUTTONDBLCLK: OnNcLButtonDown(PointOfLParam(lParam)); return TRUE;
    case WM_NCLBUTTONUP: OnNcLButtonUp(PointOfLParam(lParam)); return TRUE;
    case WM_NCMOUSEMOVE: OnNcMouseMove(PointOfLParam(lParam)); return TRUE;
    case WM_NCMOUSELEAVE: OnNcMouseLeave(); return TRUE;
    case WM_TIMER:
      // Timers with other IDs belong to the base class and fall through to it.
      if (wParam != kTimerFirstRepeat && wParam != kTimerRepeat) break;
      OnTimer(static_cast<UINT>(wParam));
      return TRUE;
    case WM_VSCROLL:
    case WM_HSCROLL:
      // The position travels in the high word as a signed 16-bit number, so it covers -32768 to
      // 32767; SetScrollPos takes a full int.
      HandleScrollCode(msg == WM_VSCROLL, LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
      return TRUE;
    case WM_MOUSEWHEEL: result = OnMouseWheel(wParam, lParam); return TRUE;
    default: break;
  }
  return SWindow::HandleSwndMessage(msg, wParam, lParam, result);
}

}  // namespace ORIEL
