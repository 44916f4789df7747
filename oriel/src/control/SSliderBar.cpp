/*
 * Shows an integer within a range as a filled bar with a thumb, and lets the mouse and keyboard
 * change it. Skin names are kept beside the skins so that they can be looked up again at another
 * scale. Painting, hit testing and dragging share one geometry: PartRange turns the value into a
 * span along the bar, and GetPartRect makes a rectangle of it. A press records dragPoint_ and
 * dragValue_, later moves are measured from that pair, and changes made by the user are reported
 * through RaisePos.
 */
#include "control/SSliderBar.h"

#include <algorithm>
#include <cwchar>

#include "ControlSkins.h"

namespace ORIEL {

namespace {

// Narrows the span [lo, hi) to `size`, centred; never widens it.
void NarrowCentred(LONG& lo, LONG& hi, int size) {
  // An odd spare leaves one pixel more than size: [0, 25) narrowed to 20 has 5 to spare and
  // becomes [2, 23).
  const int spare = static_cast<int>(hi - lo) - size;
  if (spare <= 0) return;
  lo += spare / 2;
  hi -= spare / 2;
}

// If lo is above hi, the result is lo.
int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

SSliderBar::SSliderBar() {
  GetEventSet()->AddEvent(EventSliderPos::EventID, EventSliderPos::EventName());
  // The keys move it as the mouse does: it is a Tab stop.
  ApplyAttribute(SStringW(L"focusable"), SStringW(L"1"), TRUE);
}

BOOL SSliderBar::IsClass(LPCWSTR cls) const {
  if (cls && (wcscmp(cls, L"sliderbar") == 0 || wcscmp(cls, L"progress") == 0)) return TRUE;
  return SWindow::IsClass(cls);
}

HRESULT SSliderBar::ApplyAttribute(const SStringW& name, const SStringW& value, BOOL loading) {
  HRESULT hr = 0;
  if (AttrNameIs(name, L"thumbSkin")) {
    thumbName_ = value;
    thumb_ = LookupControlSkin(value, GetScale());
  } else if (AttrNameIs(name, L"thumbInRail")) {
    thumbInRail_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"min")) {
    min_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"max")) {
    max_ = ParseAttrInt(value);
  } else if (AttrNameIs(name, L"value")) {
    value_ = ParseAttrInt(value);  // stored as given: only SetValue and the mouse clamp
  } else if (AttrNameIs(name, L"vertical")) {
    vertical_ = ParseAttrInt(value) != 0;
  } else if (AttrNameIs(name, L"showPercent")) {
    showPercent_ = ParseAttrInt(value) != 0;
  } else if (AttrNameIs(name, L"bkgndSkin")) {
    bkgndName_ = value;
    bkgnd_ = LookupControlSkin(value, GetScale());
  } else if (AttrNameIs(name, L"posSkin")) {
    posName_ = value;
    pos_ = LookupControlSkin(value, GetScale());
  } else {
    return SWindow::ApplyAttribute(name, value, loading);
  }
  return FinishAttribute(name, value, loading, hr);
}

int SSliderBar::OnCreate() {
  // The default names depend on vertical_, which an attribute may have set by now, so they are
  // chosen here and not in the constructor. A name given by an attribute is kept.
  if (bkgndName_.IsEmpty()) bkgndName_ = vertical_ ? L"_skin.sys.vert.prog.bkgnd" : L"_skin.sys.prog.bkgnd";
  if (posName_.IsEmpty()) posName_ = vertical_ ? L"_skin.sys.vert.prog.bar" : L"_skin.sys.prog.bar";
  FetchSkins(GetScale());
  return SWindow::OnCreate();
}

// A failed lookup keeps the skin already held, so a change of scale does not leave a part without
// its picture.
void SSliderBar::FetchSkins(int scale) {
  if (ISkinObj* s = LookupControlSkin(bkgndName_, scale)) bkgnd_ = s;
  if (ISkinObj* s = LookupControlSkin(posName_, scale)) pos_ = s;
  if (ISkinObj* s = LookupControlSkin(thumbName_, scale)) thumb_ = s;
}

void SSliderBar::UpdateScale(int scale) {
  SWindow::UpdateScale(scale);
  FetchSkins(scale);
}

void SSliderBar::Colorize(COLORREF color) {
  if (bkgnd_) bkgnd_->ApplyColorize(color);
  if (pos_) pos_->ApplyColorize(color);
  if (thumb_) thumb_->ApplyColorize(color);
  SWindow::Colorize(color);
}

SIZE SSliderBar::MeasureContent(const RECT* limit) {
  SIZE size = SWindow::MeasureContent(limit);
  SIZE want;
  // The bar has no natural length, so 100 stands in for it. Across, the thicker skin decides: a
  // background 6 high with a thumb 18 high asks for 100 by 18.
  if (vertical_) want = SIZE{std::max(SkinWidth(bkgnd_), SkinWidth(thumb_)), 100};
  else want = SIZE{100, std::max(SkinHeight(bkgnd_), SkinHeight(thumb_))};
  if (GetLayoutParam()->IsWrapContent(Horz)) size.cx = want.cx;
  if (GetLayoutParam()->IsWrapContent(Vert)) size.cy = want.cy;
  return size;
}

BOOL SSliderBar::SetValue(int value) {
  // With max_ below min_ the value becomes min_. No event is raised here; the mouse code calls
  // RaisePos itself afterwards.
  value_ = Clamp(value, min_, std::max(min_, max_));
  Invalidate();
  return TRUE;
}

// --- geometry -----------------------------------------------------------

void SSliderBar::PartRange(int part, int& start, int& end) const {
  const RECT client = ClientRect();
  const int length = vertical_ ? client.bottom - client.top : client.right - client.left;
  const int thumb = vertical_ ? SkinHeight(thumb_) : SkinWidth(thumb_);
  // The centre of the thumb marks the value, so the rail is inset by half a thumb at both ends.
  const int half = thumb / 2;
  // An empty range has no position in it: the thumb rests at the start.
  const int p =
      HasRange() ? static_cast<int>(static_cast<long long>(length - thumb) * (value_ - min_) / (max_ - min_)) : 0;
  // With length 200, thumb 20, range 0 to 100 and value 50, p is 180 * 50 / 100 = 90. The thumb is
  // then [90, 110), the rail [10, 190), and the filled part ends at 100, under the thumb's centre.
  switch (part) {
    case kPartRail: start = half, end = length - half; break;
    case kPartPos: start = thumbInRail_ ? 0 : half, end = half + p; break;
    case kPartThumb: start = p, end = p + thumb; break;
    default:
      // The background either runs the full length, with the thumb inside it at both ends, or
      // matches the rail, and the thumb sticks out by half its length.
      if (thumbInRail_) start = 0, end = length;
      else start = half, end = length - half;
      break;
  }
}

RECT SSliderBar::GetPartRect(int part) const {
  RECT rc = ClientRect();
  int start = 0, end = 0;
  PartRange(part, start, end);
  LONG& lo = vertical_ ? rc.top : rc.left;
  LONG& hi = vertical_ ? rc.bottom : rc.right;
  // lo refers into rc and is overwritten next, while hi is still measured from the old start.
  const LONG origin = lo;
  lo = origin + start;
  hi = origin + end;
  LONG& crossLo = vertical_ ? rc.left : rc.top;
  LONG& crossHi = vertical_ ? rc.right : rc.bottom;
  const int bkgndCross = vertical_ ? SkinWidth(bkgnd_) : SkinHeight(bkgnd_);
  const int thumbCross = vertical_ ? SkinWidth(thumb_) : SkinHeight(thumb_);
  // The first cut makes room for the thicker skin, the second trims the other parts to the
  // background. In a client 40 high with a background of 6 and a thumb of 18, the thumb gets 11 to
  // 29 and the rail 17 to 23.
  NarrowCentred(crossLo, crossHi, std::max(bkgndCross, thumbCross));
  if (part != kPartThumb) NarrowCentred(crossLo, crossHi, bkgndCross);
  return rc;
}

int SSliderBar::HitTest(POINT pt) const {
  // The parts overlap and the first match wins, so the thumb must be tested before the filled part
  // and the rail beneath it.
  for (int part : {kPartThumb, kPartPos, kPartRail}) {
    const RECT rc = GetPartRect(part);
    if (PtInRect(&rc, pt)) return part;
  }
  return kPartNone;
}

// --- painting -----------------------------------------------------------

void SSliderBar::OnPaint(IRenderTarget* rt) {
  auto draw = [rt](ISkinObj* skin, const RECT& rc, int state) {
    if (!skin) return;
    // A skin with fewer states shows its last one: with two states, a dragged thumb asks for 2 and
    // gets 1.
    skin->DrawByIndex(rt, &rc, std::min(state, std::max(skin->StateCount() - 1, 0)));
  };
  draw(bkgnd_, GetPartRect(kPartBkgnd), 0);
  // At the minimum the filled part could still be half a thumb long when thumbInRail_ is set, so
  // it is left out.
  if (HasRange() && value_ != min_) draw(pos_, GetPartRect(kPartPos), 0);
  const int thumbState = dragging_ ? 2 : hover_ == kPartThumb ? 1 : 0;
  draw(thumb_, GetPartRect(kPartThumb), thumbState);
}

// --- mouse --------------------------------------------------------------

BOOL SSliderBar::HandleSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_MOUSEMOVE) {
    OnMouseMove(PointOf(lParam));
    result = 0;
    return TRUE;
  }
  if (msg == WM_KEYDOWN && OnKey(static_cast<UINT>(wParam))) {
    result = 0;
    return TRUE;
  }
  if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) Invalidate();  // the focus frame
  return SWindow::HandleSwndMessage(msg, wParam, lParam, result);
}

// Arrows step a fiftieth of the range, the page keys a tenth, Home and End
// go to the ends; up and right raise the value. A step that changes it
// reports the new position, as a drag does.
bool SSliderBar::OnKey(UINT key) {
  if (!HasRange()) return false;
  const int span = max_ - min_;
  // The lower bound of 1 keeps short ranges movable: a span of 30 gives a line of 1, not 0, and a
  // page of 3.
  const int line = std::max(1, span / 50), page = std::max(1, span / 10);
  int next = value_;
  switch (key) {
    case VK_LEFT:
    case VK_DOWN: next = value_ - line; break;
    case VK_RIGHT:
    case VK_UP: next = value_ + line; break;
    case VK_PRIOR: next = value_ + page; break;
    case VK_NEXT: next = value_ - page; break;
    case VK_HOME: next = min_; break;
    case VK_END: next = max_; break;
    default: return false;
  }
  next = Clamp(next, min_, max_);
  // At an end of the range the key still counts as handled, but no event is raised.
  if (next != value_) {
    value_ = next;
    Invalidate();
    RaisePos();
  }
  return true;
}

void SSliderBar::RaisePos() {
  EventSliderPos e(this);
  e.nPos = value_;
  RaiseEvent(&e);
}

void SSliderBar::OnLButtonDown(UINT, POINT pt) {
  const RECT rail = GetPartRect(kPartRail);
  const int railStart = vertical_ ? rail.top : rail.left;
  const int railLength = vertical_ ? rail.bottom - rail.top : rail.right - rail.left;
  // Without a range or a rail there is no value a point could stand for.
  if (!HasRange() || railLength <= 0) return;
  // Capture keeps the moves and the release coming when the pointer leaves the window during a
  // drag.
  SetCapture();
  // Grabbing the thumb leaves the value alone, so it does not jump to centre itself under the
  // pointer.
  if (HitTest(pt) == kPartThumb) {
    dragPoint_ = pt;
    dragValue_ = value_;
    dragging_ = true;
    Invalidate();
    return;
  }
  // The + 1 gives both end values a slice of the rail. On a rail of 180 for 0 to 100, a point 90
  // along gives 101 * 90 / 180 = 50; the far end gives 101, which SetValue clamps to 100.
  const long long span = static_cast<long long>(max_) - min_ + 1;
  SetValue(min_ + static_cast<int>(span * (Along(pt) - railStart) / railLength));
  dragPoint_ = pt;
  dragValue_ = value_;
  dragging_ = true;
  RaisePos();
}

void SSliderBar::OnMouseMove(POINT pt) {
  if (!dragging_) {
    const int part = HitTest(pt);
    // hover_ is updated just when the thumb is entered or left, since no other part looks
    // different under the pointer.
    if (part != hover_ && (part == kPartThumb || hover_ == kPartThumb)) {
      const RECT before = GetPartRect(kPartThumb);
      hover_ = part;
      InvalidateRect(before);
    }
    return;
  }
  const RECT rail = GetPartRect(kPartRail);
  const int railLength = vertical_ ? rail.bottom - rail.top : rail.right - rail.left;
  if (!HasRange() || railLength <= 0) return;
  const long long span = static_cast<long long>(max_) - min_ + 1;
  // Measuring from the press, not from the last move, keeps rounding from adding up. On a rail of
  // 180 for 0 to 100, 9 pixels from value 50 give 101 * 9 / 180 = 5, so 55.
  const long long offset = span * (Along(pt) - Along(dragPoint_)) / railLength;
  const int next = static_cast<int>(std::clamp<long long>(dragValue_ + offset, min_, max_));
  if (next == value_) return;
  value_ = next;
  Invalidate();
  RaisePos();
}

void SSliderBar::OnLButtonUp(UINT, POINT pt) {
  ReleaseCapture();
  if (dragging_) {
    dragging_ = false;
    InvalidateRect(GetPartRect(kPartThumb));
  }
  // hover_ stood still during the drag. With dragging_ cleared, this call takes the hover branch
  // and brings it up to date.
  OnMouseMove(pt);
}

void SSliderBar::OnMouseLeave() {
  SWindow::OnMouseLeave();
  // During a drag the thumb keeps its pressed look outside the window; OnLButtonUp settles the
  // hover state later.
  if (dragging_ || hover_ != kPartThumb) return;
  InvalidateRect(GetPartRect(kPartThumb));
  Invalidate();
  hover_ = kPartNone;
}

}  // namespace ORIEL
