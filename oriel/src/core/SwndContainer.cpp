/*
 * Routes the host's messages to the windows inside the container. DispatchFrameMessage records the
 * mouse state, then a handler picks the target: for the mouse the captured window, else the one
 * under the pointer, and for keys the focus manager's window. capture_, hover_ and tracked_ hold
 * handles rather than pointers, and Target resolves them when needed, because a handler may
 * destroy windows. handled_ tells whether the message was taken.
 */
#include "core/SwndContainer.h"

#include <algorithm>

namespace ORIEL {

namespace {

// The SHORT casts keep the sign: a point just left of the client area has the low word 0xFFFF,
// which must read as -1 and not 65535.
POINT PointOfLParam(LPARAM lParam) {
  return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}

// Non-client mouse messages sit 0x160 below their client forms.
constexpr UINT kNonClientOffset = WM_LBUTTONDOWN - WM_NCLBUTTONDOWN;

}  // namespace

SwndContainerImpl::SwndContainerImpl() : focus_(this), dropTarget_(this) { SetContainer(this); }

SwndContainerImpl::~SwndContainerImpl() {
  timelines_.clear();
  tracked_.clear();
}

SWindow* SwndContainerImpl::Target(SWND handle) const {
  return handle ? SWindowMgr::getSingleton().LookupWindow(handle) : nullptr;
}

// --- bookkeeping --------------------------------------------------------

void SwndContainerImpl::AdvanceFrame() {
  if (!IsVisible(TRUE)) return;
  const std::vector<ITimelineHandler*> copy = timelines_;  // a handler may remove itself
  for (ITimelineHandler* h : copy) h->AdvanceFrame();
}

BOOL SwndContainerImpl::AddTimelineHandler(ITimelineHandler* handler) {
  if (std::find(timelines_.begin(), timelines_.end(), handler) != timelines_.end()) return FALSE;
  timelines_.push_back(handler);
  return TRUE;
}

BOOL SwndContainerImpl::RemoveTimelineHandler(ITimelineHandler* handler) {
  auto it = std::find(timelines_.begin(), timelines_.end(), handler);
  if (it == timelines_.end()) return FALSE;
  timelines_.erase(it);
  return TRUE;
}

BOOL SwndContainerImpl::AddTrackedWindow(SWND window) {
  if (std::find(tracked_.begin(), tracked_.end(), window) != tracked_.end()) return FALSE;
  tracked_.push_back(window);
  return TRUE;
}

BOOL SwndContainerImpl::RemoveTrackedWindow(SWND window) {
  auto it = std::find(tracked_.begin(), tracked_.end(), window);
  if (it == tracked_.end()) return FALSE;
  tracked_.erase(it);
  return TRUE;
}

BOOL SwndContainerImpl::ReleaseMouseCapture() {
  capture_ = 0;
  return TRUE;
}

// Returns the earlier capture; 0 means either that there was none or that the window was refused,
// which leaves capture_ as it was.
SWND SwndContainerImpl::SetSwndCapture(SWND window) {
  SWindow* w = Target(window);
  if (!w || w->IsDisabled(TRUE)) return 0;
  const SWND previous = capture_;
  capture_ = window;
  return previous;
}

void SwndContainerImpl::SetFocusWindow(SWND window) {
  HWND host = GetHostHwnd();
  // The host takes the system focus first, because ::SetFocus sends WM_SETFOCUS synchronously and
  // its handling may restore an older focus; setting the wanted window afterwards makes it win.
  // Clearing the focus (window 0) does not touch the host.
  if (window && host && ::GetFocus() != host && !(GetWindowLongW(host, GWL_EXSTYLE) & WS_EX_TOOLWINDOW))
    ::SetFocus(host);
  focus_.SetFocusedHwnd(window);
}

void SwndContainerImpl::BuildZOrder() {
  if (!zorderDirty_) return;
  // The counter is passed by reference through the recursion: a root with children A and B, where
  // A has a child C, gives root 0, A 1, C 2, B 3.
  int next = 0;
  // Pre-order: each window before its children, children in sibling order.
  struct Numberer {
    static void Run(SWindow* w, int& n) {
      w->SetZOrder(n++);
      for (SWindow* c = w->GetRelative(GSW_FIRSTCHILD); c; c = c->GetRelative(GSW_NEXTSIBLING)) Run(c, n);
    }
  };
  Numberer::Run(this, next);
  zorderDirty_ = false;
}

// --- tool tip -----------------------------------------------------------

void SwndContainerImpl::RecordMouse(UINT msg, WPARAM wParam, LPARAM lParam) {
  // lastButton_ is non-zero only between a press and the next release, move or leave;
  // PendingRelease and the tool tip both read it as a press still open.
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      lastButton_ = msg;
      lastButtonKeys_ = wParam;
      lastPoint_ = lParam;
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: lastButton_ = 0; break;
    case WM_MOUSEMOVE:
      lastButton_ = 0;
      lastPoint_ = lParam;
      break;
    case WM_MOUSELEAVE:
      // Like a move, leaving ends what a press started; the tip goes with
      // the hover, which the leave clears.
      lastButton_ = 0;
      lastPoint_ = 0;
      break;
    default: break;
  }
}

// Builds the release that matches the open press, so WM_RBUTTONDBLCLK gives WM_RBUTTONUP with the
// keys and point of the press. Returns false, with the outputs untouched, when no press is open.
bool SwndContainerImpl::PendingRelease(UINT* up, WPARAM* keys, LPARAM* point) const {
  switch (lastButton_) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: *up = WM_LBUTTONUP; break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: *up = WM_RBUTTONUP; break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: *up = WM_MBUTTONUP; break;
    default: return false;
  }
  *keys = lastButtonKeys_;
  *point = lastPoint_;
  return true;
}

void SwndContainerImpl::RefreshToolTip() { RefreshToolTipOf(toolTip_); }

void SwndContainerImpl::RefreshToolTipOf(IToolTip* tip) {
  RefreshTipOf(tip, Target(hover_), lastButton_ != 0, PointOfLParam(lastPoint_), GetScale());
}

void SwndContainerImpl::RefreshTipOf(IToolTip* tip, SWindow* hover, bool pressed, POINT pt, int scale) {
  if (!tip) return;
  if (pressed || !hover) {
    tip->ClearTip();
    return;
  }
  SwndToolTipInfo info;
  BOOL has = FALSE;
  {
    SRefPtr<SWindow> keep(hover);  // a tip subscriber may destroy the window
    has = hover->QueryToolTipInfo(pt, &info);
  }
  // hover may be gone by now, so only what info holds is used.
  if (has) tip->UpdateTip(TipId{info.swnd, info.cookie}, info.rcTarget, info.strTip.c_str(), scale);
  else tip->ClearTip();
}

// --- routing ------------------------------------------------------------

LRESULT SwndContainerImpl::DispatchFrameMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  SRefPtr<SwndContainerImpl> self(this);  // a handler may drop the last other reference to the container
  RecordMouse(msg, wParam, lParam);
  // Taken as handled until a handler finds no target. After a send, the key, button and wheel
  // handlers assign it again, which overwrites the answer of a nested dispatch.
  handled_ = TRUE;
  LRESULT result = 0;
  if (msg == WM_ACTIVATE) {
    if (LOWORD(wParam) == WA_INACTIVE) focus_.StoreFocusedView();
    else if (LOWORD(wParam) == WA_ACTIVE) focus_.RestoreSavedFocus();
  } else if (msg == WM_SETFOCUS) {
    focus_.RestoreSavedFocus();
  } else if (msg == WM_KILLFOCUS) {
    focus_.StoreFocusedView();
  } else if (msg == WM_SETCURSOR) {
    result = OnSetCursor(lParam);
  } else if (msg == WM_KEYDOWN) {
    OnKeyDown(msg, wParam, lParam);
  } else if ((msg >= WM_KEYUP && msg <= WM_SYSDEADCHAR) ||
             (msg >= WM_IME_STARTCOMPOSITION && msg <= WM_IME_COMPOSITION) || msg == WM_IME_CHAR) {
    // The range from WM_KEYUP to WM_SYSDEADCHAR also holds WM_SYSKEYDOWN and WM_SYSKEYUP, so
    // OnChar gets presses and releases as well as characters.
    OnChar(msg, wParam, lParam);
  } else if (msg == WM_MOUSEMOVE) {
    OnMouseMove(wParam, PointOfLParam(lParam));
  } else if (msg == WM_MOUSEWHEEL || msg == WM_MOUSEHWHEEL) {
    OnWheel(msg, wParam, lParam);
  } else if (msg == WM_MOUSELEAVE) {
    OnMouseLeaveHost();
  } else if (msg == WM_MOUSEHOVER || (msg >= WM_LBUTTONDOWN && msg <= WM_MBUTTONDBLCLK)) {
    OnButton(msg, wParam, lParam);
  } else {
    handled_ = FALSE;
  }
  return result;
}

LRESULT SwndContainerImpl::OnSetCursor(LPARAM lParam) {
  // lParam is read as a packed point, not as the hit-test code and message id that Win32 puts into
  // WM_SETCURSOR, so the caller must supply the point.
  const POINT p = PointOfLParam(lParam);
  SWindow* w = Target(capture_);
  if (!w) {
    w = Target(hover_);
    if (w && w->IsDisabled(TRUE)) w = nullptr;
  }
  if (w && w->ApplyStyleCursor(p)) return TRUE;
  ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  return FALSE;
}

void SwndContainerImpl::OnKeyDown(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (focus_.HandleKey(static_cast<UINT>(wParam))) return;
  SWindow* focused = Target(focus_.GetFocusedHwnd());
  if (!focused) {
    handled_ = FALSE;
    return;
  }
  BOOL done = FALSE;
  focused->SendSwndMessage(msg, wParam, MAKELPARAM(LOWORD(lParam), HIWORD(lParam)), &done);
  handled_ = done;
}

// With Alt down the focus manager is offered each key once: at its press,
// or at its character when the press went unclaimed. Offering the press,
// the character and the release alike fired an accelerator three times
// for one key, and the character of a claimed press still reached the
// focused window.
void SwndContainerImpl::OnChar(UINT msg, WPARAM wParam, LPARAM lParam) {
  const bool press = msg == WM_SYSKEYDOWN;
  const bool release = msg == WM_KEYUP || msg == WM_SYSKEYUP;
  const bool character = !press && !release;
  if (press) claimedPress_ = false;
  if (GetKeyState(VK_MENU) & 0x8000) {
    if (character && claimedPress_) {
      // The character belongs to a press already claimed: it is dropped once and counts as
      // handled.
      claimedPress_ = false;
      return;
    }
    // Characters may arrive in lower case while the virtual-key codes of letters equal the
    // capitals, so 'f' (0x66) becomes 0x46 before the lookup.
    if (character && wParam >= 'a' && wParam <= 'z') wParam -= 0x20;
    if (!release && focus_.HandleKey(static_cast<UINT>(wParam))) {
      // Only a claim at the press arms the drop above: Alt+F claimed at WM_SYSKEYDOWN sets the
      // flag, WM_SYSCHAR then clears it and stops, and WM_SYSKEYUP skips HandleKey and goes to the
      // focused window.
      claimedPress_ = press;
      return;
    }
  }
  SWindow* focused = Target(focus_.GetFocusedHwnd());
  if (!focused) {
    handled_ = FALSE;
    return;
  }
  BOOL done = FALSE;
  focused->SendSwndMessage(msg, wParam, lParam, &done);
  handled_ = done;
}

void SwndContainerImpl::OnButton(UINT msg, WPARAM wParam, LPARAM lParam) {
  SWindow* target = Target(capture_);
  if (!target) {
    hover_ = HitTest(PointOfLParam(lParam));
    target = Target(hover_);
    if (!target || target->IsDisabled(TRUE)) {
      handled_ = FALSE;
      return;
    }
  }
  BOOL done = FALSE;
  // Over a non-client area WM_LBUTTONDOWN (0x201) less 0x160 goes out as WM_NCLBUTTONDOWN (0xA1).
  target->SendSwndMessage(hoverNonClient_ ? msg - kNonClientOffset : msg, wParam, lParam, &done);
  handled_ = done;
}

// Both wheels arrive here with the point in client coordinates: the host
// converts the screen point of either message before it dispatches.
void SwndContainerImpl::OnWheel(UINT msg, WPARAM wParam, LPARAM lParam) {
  SWindow* target = Target(capture_);
  if (!target) {
    if (WheelGoesToHover()) {
      hover_ = HitTest(PointOfLParam(lParam));
      target = Target(hover_);
    } else {
      target = Target(focus_.GetFocusedHwnd());
    }
  }
  if (!target || target->IsDisabled(TRUE)) {
    handled_ = FALSE;
    return;
  }
  BOOL done = FALSE;
  target->SendSwndMessage(msg, wParam, lParam, &done);
  handled_ = done;
}

// Under capture only the captured window can take the hover, so hover_ switches between it and 0;
// otherwise the hit test chooses. In both cases a leave goes out before a hover, and the hover
// before the move itself.
void SwndContainerImpl::OnMouseMove(WPARAM keys, POINT p) {
  const LPARAM lp = MAKELPARAM(p.x, p.y);
  if (SWindow* k = Target(capture_)) {
    const bool inside = k->ContainsPoint(p, FALSE) != 0;
    const SWND newHover = inside ? capture_ : 0;
    if (newHover != hover_) {
      if (SWindow* old = Target(hover_)) {
        if (hoverNonClient_) old->SendSwndMessage(WM_NCMOUSELEAVE);
        old->SendSwndMessage(WM_MOUSELEAVE);
      }
      hover_ = newHover;
      if (inside && !(k->GetState() & WndState_Hover)) {
        if (hoverNonClient_) k->SendSwndMessage(WM_NCMOUSEHOVER, keys, lp);
        k->SendSwndMessage(WM_MOUSEHOVER, keys, lp);
      }
    }
    // Looked up again, because the hover or leave handler may have released the capture or
    // destroyed the window.
    if (SWindow* still = Target(capture_))
      still->SendSwndMessage(hoverNonClient_ ? WM_NCMOUSEMOVE : WM_MOUSEMOVE, keys, lp);
  } else {
    const SWND hit = HitTest(p);
    if (hit != hover_) {
      if (SWindow* old = Target(hover_)) {
        // A disabled window that never had the hover gets no leave either.
        const bool keeps = (old->GetStyle().IsTrackMouse() && old->ContainsPoint(p, FALSE)) ||
                           (old->IsDisabled(TRUE) && !(old->GetState() & WndState_Hover));
        // A track-mouse window gets no leave while it still contains the point, even if the hit
        // test now names another window.
        if (!keeps) {
          SRefPtr<SWindow> keep(old);  // a leave handler may take the window down
          // hoverNonClient_ still describes the old window here; it is worked out for the new one
          // further down.
          if (hoverNonClient_) old->SendSwndMessage(WM_NCMOUSELEAVE);
          old->SendSwndMessage(WM_MOUSELEAVE);
        }
      }
      hover_ = hit;
      SWindow* w = Target(hit);
      if (w && !w->IsDisabled(TRUE) && !(w->GetState() & WndState_Hover)) {
        hoverNonClient_ = w->IsNonClientPoint(p) != 0;
        if (hoverNonClient_) w->SendSwndMessage(WM_NCMOUSEHOVER, keys, lp);
        w->SendSwndMessage(WM_MOUSEHOVER, keys, lp);
      }
    } else if (SWindow* w = Target(hit); w && !w->IsDisabled(TRUE)) {
      const bool nonClient = w->IsNonClientPoint(p) != 0;
      // Same window as before: only a crossing between its client and non-client parts is
      // reported.
      if (nonClient != hoverNonClient_) {
        hoverNonClient_ = nonClient;
        w->SendSwndMessage(nonClient ? WM_NCMOUSEHOVER : WM_NCMOUSELEAVE, keys, lp);
      }
    }
    if (SWindow* w = Target(hit); w && !w->IsDisabled(TRUE))
      w->SendSwndMessage(hoverNonClient_ ? WM_NCMOUSEMOVE : WM_MOUSEMOVE, keys, lp);
  }
  NotifyTracked(p, false);
}

void SwndContainerImpl::OnMouseLeaveHost() {
  if (SWindow* k = Target(capture_)) {
    k->SendSwndMessage(WM_MOUSELEAVE);
  } else if (SWindow* h = Target(hover_); h && !h->IsDisabled(TRUE)) {
    SRefPtr<SWindow> keep(h);  // a leave handler may take the window down
    h->SendSwndMessage(WM_MOUSELEAVE);
    if (hoverNonClient_) h->SendSwndMessage(WM_NCMOUSELEAVE);
  }
  // With hostLeft set the point is ignored, and visible tracked windows that are still hovered get
  // a leave.
  NotifyTracked(POINT{0, 0}, true);
  hover_ = 0;
}

void SwndContainerImpl::NotifyTracked(POINT p, bool hostLeft) {
  const std::vector<SWND> copy = tracked_;
  for (SWND handle : copy) {
    SWindow* t = Target(handle);
    if (!t) {
      RemoveTrackedWindow(handle);
      continue;
    }
    if (!t->IsVisible(TRUE)) continue;
    // A message goes out only where the window's own hover flag disagrees with the position, so a
    // window already told through hover_ that has updated its flag is not told again.
    const bool hovered = (t->GetState() & WndState_Hover) != 0;
    const bool inside = !hostLeft && t->ContainsPoint(p, FALSE);
    if (inside && !hovered) t->SendSwndMessage(WM_MOUSEHOVER);
    else if (!inside && hovered) t->SendSwndMessage(WM_MOUSELEAVE);
  }
}

}  // namespace ORIEL
