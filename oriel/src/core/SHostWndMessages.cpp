// The host's Win32 message map: input to the tree's router, sizing, the
// non-client area (none: the whole window is client, with resize borders
// taken from the layout's margin), timers and the framework's own host
// messages. Derived windows put their handlers in front of this map, so
// its order and its "handled" answers matter.
#include "core/IToolTip.h"
#include "core/SHostWnd.h"
#include "core/SMessageLoop.h"
#include "win32/covered.h"

namespace ORIEL {

namespace {

// The root's frame timer runs while animations need frames.
constexpr UINT kCaretTimer = 1;
constexpr UINT kFrameTimer = 2;
constexpr UINT kFramePeriod = 10;

bool IsButtonDown(UINT msg) {
  return msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK ||
         msg == WM_MBUTTONDOWN || msg == WM_MBUTTONDBLCLK;
}

}  // namespace

BOOL SHostWnd::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD mapId) {
  if (mapId != 0) return FALSE;
  MsgHandledScope scope(this);
  return ProcessHostMessage(hwnd, msg, wParam, lParam, result);
}

BOOL SHostWnd::ProcessHostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  msgHandled_ = TRUE;
  result = 0;
  switch (msg) {
    case WM_SIZE: HandleHostSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)); return TRUE;
    case WM_PRINT: RenderAndPresent(reinterpret_cast<HDC>(wParam), static_cast<DWORD>(lParam)); return TRUE;
    case WM_PAINT: OnHostPaint(); return TRUE;
    case WM_WIN32_COVERED:
      // Uncovered: the screen holds what was presented before the cover;
      // the paint renders what changed since and presents the whole window.
      if (!wParam && !IsTranslucent()) InvalidatePresenter(nullptr);
      return TRUE;
    case WM_CREATE: result = OnHostCreate(); return TRUE;
    case WM_DESTROY: OnHostDestroy(); return TRUE;
    case WM_ERASEBKGND: result = 1; return TRUE;
    case WM_MOUSELEAVE:
      trackingLeave_ = false;
      result = OnMouseMessage(WM_MOUSELEAVE, 0, 0);
      return TRUE;
    case WM_MOUSEMOVE:
      if (!trackingLeave_) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
        trackingLeave_ = TrackMouseEvent(&track) != FALSE;
      }
      result = OnMouseMessage(msg, wParam, lParam);
      return TRUE;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      // Both wheels reach the tree in client coordinates.
      POINT p = PointOf(lParam);
      ScreenToClient(hwnd, &p);
      const LPARAM client = MAKELPARAM(p.x, p.y);
      DispatchFrameMessage(msg, wParam, client);
      result = WasHandled() ? 1 : 0;
      if (msg == WM_MOUSEHWHEEL) RefreshToolTip();
      return TRUE;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        ::SetFocus(hwnd);
      } else {
        ::SetFocus(nullptr);
        SynthesizeButtonUp();
      }
      return TRUE;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: DispatchFrameMessage(msg, 0, 0); return TRUE;
    case WM_SHOWWINDOW:
      // A translucent host is seen only through the pictures it pushes, the
      // first at its paint window's paint, which waits behind every other
      // message. Shown before it has one, the window would stand on the
      // screen empty and shapeless, and a click right after the show would
      // go through it to the window beneath: it gets its picture first.
      if (wParam && IsTranslucent() && !layerPushed_) RenderAndPresent(nullptr, 0);
      return FALSE;
    case WM_ENABLE:
      // Activated while disabled (a dialog's owner given the activation
      // back before the dialog's stack lets it go), the window could not
      // take the focus then: it takes it now, or its keyboard stays parked.
      if (wParam && GetActiveWindow() == hwnd) {
        HWND focus = ::GetFocus();
        if (!focus || (focus != hwnd && !IsChild(hwnd, focus))) ::SetFocus(hwnd);
      }
      return FALSE;
    default: break;
  }
  if (msg >= WM_LBUTTONDOWN && msg <= 0x20E) {
    result = OnMouseMessage(msg, wParam, lParam);
    return TRUE;
  }
  if ((msg >= WM_KEYDOWN && msg <= WM_SYSDEADCHAR) || (msg >= WM_IME_STARTCOMPOSITION && msg <= WM_IME_COMPOSITION) ||
      msg == WM_IME_CHAR) {
    result = OnKeyMessage(msg, wParam, lParam);
    return msgHandled_;
  }
  switch (msg) {
    case WM_ACTIVATEAPP: result = DispatchFrameMessage(msg, wParam, lParam); return TRUE;
    case WM_SETCURSOR: result = OnSetCursor(reinterpret_cast<HWND>(wParam), lParam); return TRUE;
    case WM_TIMER:
      if (!IsSwndTimerId(wParam)) return FALSE;  // a derived window's own timer
      OnHostTimer(wParam);
      return TRUE;
    case WM_NCACTIVATE: result = 1; return TRUE;
    case WM_NCCALCSIZE: result = OnNcCalcSize(static_cast<BOOL>(wParam), lParam); return TRUE;
    case WM_NCHITTEST: result = OnNcHitTest(PointOf(lParam)); return TRUE;
    case WM_GETMINMAXINFO: OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)); return TRUE;
    case WM_CAPTURECHANGED: {
      HWND taker = reinterpret_cast<HWND>(lParam);
      if (taker == hwnd) return TRUE;
      wchar_t cls[31] = {0};
      if (taker) GetClassNameW(taker, cls, 31);
      if (!taker || wcscmp(cls, L"CLIPBRDWNDCLASS") != 0) SynthesizeButtonUp();
      return TRUE;
    }
    case UM_HOST_QUEUE_UPDATE:
      result = OnQueueWindowUpdate(static_cast<SWND>(wParam), reinterpret_cast<const RECT*>(lParam));
      return TRUE;
    case UM_HOST_SCRIPT_TIMER:
      // No script engine exists in this program, so there is nobody to
      // hand "on_timer" to; the timer is answered and dropped.
      return TRUE;
    case UM_HOST_FORWARD_EVENT: result = OnHostEvent(reinterpret_cast<EventArgs*>(lParam)); return TRUE;
    case WM_WINDOWPOSCHANGING: return TRUE;
    case WM_GETOBJECT: return FALSE;
    case WM_NOTIFY:
      if (reinterpret_cast<NMHDR*>(lParam)->code == static_cast<UINT>(NM_CUSTOMDRAW)) {
        BOOL reflected = FALSE;
        result = ReflectChildNotify(msg, wParam, lParam, reflected);
        return reflected;
      }
      return FALSE;
    default: break;
  }
  // No development spy tool exists here: its requests are answered with 0.
  if (msg >= UM_HOST_SPY_FIRST && msg <= UM_HOST_SPY_LAST) return TRUE;
  return FALSE;
}

// --- input ----------------------------------------------------------------

LRESULT SHostWnd::OnMouseMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsButtonDown(msg) && (GetWindowLongW(GetHwnd(), GWL_STYLE) & WS_CHILD)) ::SetFocus(GetHwnd());
  DispatchFrameMessage(msg, wParam, lParam);
  RefreshToolTip();
  return 0;
}

void SHostWnd::SynthesizeButtonUp() {
  UINT up = 0;
  WPARAM keys = 0;
  LPARAM point = 0;
  if (PendingRelease(&up, &keys, &point)) SendMessageW(GetHwnd(), up, keys, point);
}

LRESULT SHostWnd::OnKeyMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP) {
    // System keys (Alt+F4, Alt+Space) keep their default meaning unless the
    // focused window claims them.
    SWindow* focused = GetFocusWindow() ? SWindowMgr::getSingleton().LookupWindow(GetFocusWindow()) : nullptr;
    if (!focused || !(focused->GetDlgCode() & 0x80000000u)) {
      msgHandled_ = FALSE;
      return 0;
    }
  }
  const LRESULT result = DispatchFrameMessage(msg, wParam, lParam);
  msgHandled_ = WasHandled();
  return result;
}

LRESULT SHostWnd::OnSetCursor(HWND hwnd, LPARAM lParam) {
  if (hwnd != GetHwnd()) return 0;
  if (LOWORD(lParam) != HTCLIENT) return CallPreviousProc(WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), lParam) ? 1 : 0;
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(GetHwnd(), &p);
  return DispatchFrameMessage(WM_SETCURSOR, 0, MAKELPARAM(p.x, p.y)) ? 1 : 0;
}

void SHostWnd::RefreshToolTip() { RefreshToolTipOf(tooltip_); }

// --- capture and timers ------------------------------------------------------

SWND SHostWnd::SetSwndCapture(SWND window) {
  ::SetCapture(GetHwnd());
  return SwndContainerImpl::SetSwndCapture(window);
}

BOOL SHostWnd::ReleaseMouseCapture() {
  SwndContainerImpl::ReleaseMouseCapture();
  if (::GetCapture() == GetHwnd()) ::ReleaseCapture();
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(GetHwnd(), &p);
  PostMessageW(GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
  return TRUE;
}

BOOL SHostWnd::AddTimelineHandler(ITimelineHandler* handler) {
  if (!SwndContainerImpl::AddTimelineHandler(handler)) return FALSE;
  if (TimelineHandlerCount() == 1) SwndContainerImpl::SetTimer(kFrameTimer, kFramePeriod);
  return TRUE;
}

BOOL SHostWnd::RemoveTimelineHandler(ITimelineHandler* handler) {
  if (!SwndContainerImpl::RemoveTimelineHandler(handler)) return FALSE;
  if (TimelineHandlerCount() == 0) SwndContainerImpl::KillTimer(kFrameTimer);
  return TRUE;
}

void SHostWnd::OnHostTimer(UINT_PTR id) {
  const SWND handle = SwndTimerHandle(id);
  SWindow* target = SWindowMgr::getSingleton().LookupWindow(handle);
  if (!target) {
    ::KillTimer(GetHwnd(), id);
    return;
  }
  if (target == static_cast<SWindow*>(this)) {
    HandleRootTimer(SwndTimerWindowId(id));
    return;
  }
  target->SendSwndMessage(WM_TIMER, SwndTimerWindowId(id), 0);
}

void SHostWnd::HandleRootTimer(UINT id) {
  if (id == kCaretTimer) {
    ToggleCaretPixels();
    caretDrawn_ = !caretDrawn_;
  } else if (id == kFrameTimer) {
    // Animations of a window nothing of which shows wait for its return.
    if (!IsIconic(GetHwnd()) && !Win32IsWindowCovered(GetHwnd())) AdvanceFrame();
  }
}

// --- sizing and the non-client area ---------------------------------------

void SHostWnd::HandleHostSize(UINT, int cx, int cy) {
  if (IsIconic(GetHwnd()) || cx == 0 || cy == 0) return;
  // The size the picture has already (a first showing, a restore) keeps
  // the picture: a fresh target would make the whole window paint again.
  // What waits to be laid out is laid out all the same.
  const bool sameSize = rt_ && rt_->GetSize().cx == cx && rt_->GetSize().cy == cy;
  inSize_ = true;
  if (rt_ && !sameSize) rt_->Resize(SIZE{cx, cy});
  const RECT rc{0, 0, cx, cy};
  RelayoutTo(&rc);
  if (!sameSize) RedrawAll();
  inSize_ = false;
}

LRESULT SHostWnd::OnNcCalcSize(BOOL calcValid, LPARAM lParam) {
  if (!calcValid) {
    ::GetWindowRect(GetHwnd(), reinterpret_cast<RECT*>(lParam));
    return 0;
  }
  auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
  const WINDOWPOS* pos = params->lppos;
  if (!pos || (pos->flags & SWP_NOSIZE)) return 0;
  RECT rc{};
  ::GetWindowRect(GetHwnd(), &rc);
  if (GetWindowLongW(GetHwnd(), GWL_STYLE) & WS_CHILD)
    MapWindowPoints(nullptr, ::GetParent(GetHwnd()), reinterpret_cast<POINT*>(&rc), 2);
  if (!(pos->flags & SWP_NOMOVE)) {
    rc.left = pos->x;
    rc.top = pos->y;
  }
  rc.right = rc.left + pos->cx;
  rc.bottom = rc.top + pos->cy;
  params->rgrc[0] = rc;
  return 0;
}

LRESULT SHostWnd::OnNcHitTest(POINT screen) {
  if (!attr_.Resizable() || IsZoomed(GetHwnd())) return HTCLIENT;
  POINT p = screen;
  ScreenToClient(GetHwnd(), &p);
  const RECT m = attr_.MarginPixels(scale_);
  const RECT r = SwndContainerImpl::GetWindowRect();
  if (p.x > r.right - m.right) {
    if (p.y > r.bottom - m.bottom) return HTBOTTOMRIGHT;
    if (p.y < m.top) return HTTOPRIGHT;
    return HTRIGHT;
  }
  if (p.x < m.left) {
    if (p.y > r.bottom - m.bottom) return HTBOTTOMLEFT;
    if (p.y < m.top) return HTTOPLEFT;
    return HTLEFT;
  }
  if (p.y > r.bottom - m.bottom) return HTBOTTOM;
  if (p.y < m.top) return HTTOP;
  return HTCLIENT;
}

void SHostWnd::OnGetMinMaxInfo(MINMAXINFO* info) {
  HMONITOR monitor = MonitorFromWindow(GetHwnd(), MONITOR_DEFAULTTONULL);
  if (!monitor) return;
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (!GetMonitorInfoW(monitor, &mi)) return;
  const RECT& w = mi.rcWork;
  const RECT& m = mi.rcMonitor;
  const RECT inset = attr_.MaxInsetPixels(scale_);
  info->ptMaxPosition = POINT{std::abs(w.left - m.left) - inset.left, std::abs(w.top - m.top) - inset.top};
  info->ptMaxSize = POINT{std::abs(w.right - w.left) + inset.right + inset.left,
                          std::abs(w.bottom - w.top) + inset.bottom + inset.top};
  info->ptMaxTrackSize = info->ptMaxSize;
  const SIZE min = attr_.MinSizePixels(scale_);
  info->ptMinTrackSize = POINT{min.cx, min.cy};
}

}  // namespace ORIEL
