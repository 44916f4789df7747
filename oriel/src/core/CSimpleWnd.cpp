/*
 * Ties a window to a C++ object through a window property, so that one static procedure can find
 * the object for each message. Create parks the object in the helper, and the window's first
 * message binds it and swaps in WindowProc; Attach makes the same swap on an existing window.
 * Dispatch offers a message to HandleWindowMessage, then to the previous procedure, and unbinds
 * the object after the window's last message. The remaining methods centre the window, change its
 * styles and pass control notifications between parent and child.
 */
#include "core/CSimpleWnd.h"

#include "core/CSimpleWndHelper.h"
#include "core/SLog.h"

namespace ORIEL {
namespace {

// The property that binds a window to its object.
constexpr wchar_t kBinding[] = L"oriel.simplewnd";

// The messages NotifyParent may forward. ReflectChildNotify and DefaultReflected spell out the
// same set, so a message added here belongs in those two as well.
bool IsReflectedTarget(UINT msg) {
  switch (msg) {
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_PARENTNOTIFY: return true;
    default: return msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC;
  }
}

}  // namespace

CSimpleWnd::CSimpleWnd(HWND hwnd) : hwnd_(hwnd) {}

CSimpleWnd::~CSimpleWnd() {
  // A window that outlives its object goes back to its previous procedure
  // rather than dispatching into freed memory.
  if (hwnd_ && FromHandle(hwnd_) == this) Detach(TRUE);
}

CSimpleWnd* CSimpleWnd::FromHandle(HWND hwnd) { return static_cast<CSimpleWnd*>(GetPropW(hwnd, kBinding)); }

HWND CSimpleWnd::Create(LPCWSTR name, DWORD style, DWORD exStyle, int x, int y, int cx, int cy, HWND parent,
                        LPVOID createParam) {
  CSimpleWndHelper* helper = CSimpleWndHelper::getSingletonPtr();
  if (!helper || !helper->GetAtom()) {
    SLOGW(SLOG_LEVEL_ERROR, "ORIEL::CSimpleWnd::Create", L"the framework's window class is not registered");
    return nullptr;
  }
  if (hwnd_) {
    SLOGW(SLOG_LEVEL_ERROR, "ORIEL::CSimpleWnd::Create", L"the object already wraps window 0x%x",
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(hwnd_)));
    return nullptr;
  }
  HWND hwnd;
  {
    // The slot holds one object, so the lock covers the whole creation, during which the first
    // message arrives. A handler that creates another window inside this call takes the lock again
    // on the same thread, so it has to be re-entrant.
    SAutoLock lock(helper->GetLock());
    helper->SetWindowUnderConstruction(this);
    hwnd = CreateWindowExW(exStyle, MAKEINTATOM(helper->GetAtom()), name, style, x, y, cx, cy, parent, nullptr,
                           helper->GetInstance(), createParam);
    // A creation refused before the first message leaves the slot set.
    helper->TakeWindowUnderConstruction();
  }
  if (!hwnd) {
    SLOGW(SLOG_LEVEL_ERROR, "ORIEL::CSimpleWnd::Create", L"CreateWindowExW failed, error %d",
          static_cast<int>(GetLastError()));
  }
  return hwnd;
}

BOOL CSimpleWnd::Bind(HWND hwnd) {
  // The property goes first: if it can't be set, hwnd_ stays as it was and the object still counts
  // as free.
  if (!SetPropW(hwnd, kBinding, this)) return FALSE;
  hwnd_ = hwnd;
  return TRUE;
}

LRESULT CALLBACK CSimpleWnd::FirstMessageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CSimpleWndHelper* helper = CSimpleWndHelper::getSingletonPtr();
  // Taking the object also empties the slot, so a window created further down in a handler can't
  // pick up this object.
  CSimpleWnd* wnd = helper ? helper->TakeWindowUnderConstruction() : nullptr;
  // Windows made in the class by plain CreateWindowExW have no object.
  if (!wnd || !wnd->Bind(hwnd)) return DefWindowProcW(hwnd, msg, wParam, lParam);
  // Swapped before the dispatch, so messages sent while this first one is handled already go to
  // WindowProc.
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CSimpleWnd::WindowProc));
  return wnd->Dispatch(hwnd, msg, wParam, lParam);
}

BOOL CSimpleWnd::Attach(HWND hwnd) {
  if (hwnd_ || !IsWindow(hwnd)) return FALSE;
  // One object per window: a second wrapper would find itself as the
  // previous procedure.
  if (FromHandle(hwnd)) return FALSE;
  // Bound before the swap, because WindowProc finds its object only through the property.
  if (!Bind(hwnd)) return FALSE;
  const LONG_PTR old = SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CSimpleWnd::WindowProc));
  if (!old) {
    RemovePropW(hwnd, kBinding);
    hwnd_ = nullptr;
    return FALSE;
  }
  previousProc_ = reinterpret_cast<WNDPROC>(old);
  return TRUE;
}

// Gives the window back to its previous procedure and returns the handle; the window itself lives
// on. Without force it refuses when another subclass sits on top, since restoring the older
// procedure would cut that one out. On null the object is still as it was.
HWND CSimpleWnd::Detach(BOOL force) {
  if (!hwnd_ || FromHandle(hwnd_) != this) return nullptr;
  const auto ours = reinterpret_cast<LONG_PTR>(&CSimpleWnd::WindowProc);
  if (!force && GetWindowLongPtrW(hwnd_, GWLP_WNDPROC) != ours) return nullptr;
  if (!SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc_))) return nullptr;
  RemovePropW(hwnd_, kBinding);
  previousProc_ = &DefWindowProcW;
  HWND old = hwnd_;
  hwnd_ = nullptr;
  return old;
}

void CSimpleWnd::ReleaseThunk(HWND oldHwnd) {
  // The property is removed only if it still names this object, so another object's binding
  // survives.
  if (FromHandle(oldHwnd) == this) RemovePropW(oldHwnd, kBinding);
  previousProc_ = &DefWindowProcW;
}

LRESULT CALLBACK CSimpleWnd::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CSimpleWnd* wnd = FromHandle(hwnd);
  if (!wnd) return DefWindowProcW(hwnd, msg, wParam, lParam);
  return wnd->Dispatch(hwnd, msg, wParam, lParam);
}

LRESULT CSimpleWnd::Dispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CurrentMessage current{hwnd, msg, wParam, lParam};
  // Dispatches nest when a handler causes another message to be sent. Each keeps the outer message
  // here and puts it back at the end; null marks the outermost one.
  CurrentMessage* saved = currentMsg_;
  currentMsg_ = &current;
  LRESULT result = 0;
  if (!HandleWindowMessage(hwnd, msg, wParam, lParam, result, 0)) {
    // Kept in a local because previousProc_ can change during the call, for instance through
    // Detach, and the restore below must compare and use the one that was called.
    const WNDPROC previous = previousProc_;
    result = CallWindowProcW(previous, hwnd, msg, wParam, lParam);
    // Reached only when HandleWindowMessage returns FALSE, so an override must let WM_NCDESTROY
    // through for the object to be unbound.
    if (msg == WM_NCDESTROY) {
      // Put the old procedure back unless other code subclassed the window
      // on top of this object since.
      if (previous != &DefWindowProcW &&
          GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CSimpleWnd::WindowProc))
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      destroyed_ = TRUE;
    }
  }
  // If a WM_CLOSE handler calls DestroyWindow, WM_NCDESTROY is dispatched inside it with saved
  // set, so unbinding waits until the WM_CLOSE dispatch ends. These members are read after the
  // handler returns, so a handler must not delete the object.
  if (destroyed_ && !saved) {
    // The outermost dispatch of the window's last message: unbind.
    HWND old = hwnd_;
    hwnd_ = nullptr;
    destroyed_ = FALSE;
    currentMsg_ = nullptr;
    ReleaseThunk(old);
  } else {
    currentMsg_ = saved;
  }
  return result;
}

// For handlers that want the earlier behaviour with arguments of their own choosing;
// CallPreviousForCurrent repeats the message as it arrived.
LRESULT CSimpleWnd::CallPreviousProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(previousProc_, hwnd_, msg, wParam, lParam);
}

LRESULT CSimpleWnd::CallPreviousForCurrent() {
  // Outside a dispatch there is no message to repeat.
  if (!currentMsg_) return 0;
  return CallWindowProcW(previousProc_, currentMsg_->hwnd, currentMsg_->message, currentMsg_->wParam,
                         currentMsg_->lParam);
}

// Centres a child in its parent's client coordinates and any other window in screen coordinates,
// then pushes it inside the parent or the work area.
void CSimpleWnd::CenterOnOwner(HWND reference) {
  const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE));
  const bool child = (style & WS_CHILD) != 0;
  if (!reference) reference = child ? GetParent(hwnd_) : GetWindow(hwnd_, GW_OWNER);
  if (!reference) reference = GetActiveWindow();
  RECT self{};
  GetWindowRect(hwnd_, &self);
  RECT area{};
  RECT centreOf{};
  if (child) {
    HWND parent = GetParent(hwnd_);
    GetClientRect(parent, &area);
    if (reference) {
      GetClientRect(reference, &centreOf);
      // The rectangle is mapped as two points into the parent's coordinates, the ones SetWindowPos
      // uses for a child.
      MapWindowPoints(reference, parent, reinterpret_cast<POINT*>(&centreOf), 2);
    } else {
      centreOf = area;
    }
  } else {
    const DWORD refStyle = reference ? static_cast<DWORD>(GetWindowLongW(reference, GWL_STYLE)) : 0;
    // A hidden or minimized reference has no useful place on screen, so the work area is used for
    // centring instead.
    const bool useReference = reference && (refStyle & WS_VISIBLE) && !(refStyle & WS_MINIMIZE);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // A window not shown yet has no monitor of its own (it merely stands
    // where it was made, often at 0,0, which need not be on the primary
    // monitor): it opens on the primary monitor's work area.
    const bool placed = (static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)) & WS_VISIBLE) != 0;
    if (useReference || placed) {
      GetMonitorInfoW(MonitorFromWindow(useReference ? reference : hwnd_, MONITOR_DEFAULTTONEAREST), &info);
      area = info.rcWork;
    } else if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
      GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &info);
      area = info.rcWork;
    }
    if (useReference) GetWindowRect(reference, &centreOf);
    else centreOf = area;
  }
  const int w = self.right - self.left;
  const int h = self.bottom - self.top;
  int left = (centreOf.left + centreOf.right) / 2 - w / 2;
  int top = (centreOf.top + centreOf.bottom) / 2 - h / 2;
  // The left and top edges are checked last and win when the window is too large: at width 1000 in
  // an area from 0 to 800, left becomes -200 and then 0, keeping the caption's start in view.
  if (left + w > area.right) left = area.right - w;
  if (left < area.left) left = area.left;
  if (top + h > area.bottom) top = area.bottom - h;
  if (top < area.top) top = area.top;
  SetWindowPos(hwnd_, nullptr, left, top, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {
BOOL ChangeLong(HWND hwnd, int index, DWORD remove, DWORD add, UINT swpFlags) {
  const DWORD old = static_cast<DWORD>(GetWindowLongW(hwnd, index));
  // Removal comes before addition, so a bit in both ends up set: 0x5 with 0x1 removed and 0x8
  // added gives 0xC. FALSE means nothing changed.
  const DWORD now = (old & ~remove) | add;
  if (now == old) return FALSE;
  SetWindowLongW(hwnd, index, static_cast<LONG>(now));
  // The system caches frame data, so a change to the border or caption shows only after a call
  // with SWP_FRAMECHANGED; size, place and order are left alone.
  if (swpFlags)
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, swpFlags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}
}  // namespace

BOOL CSimpleWnd::ChangeStyle(DWORD remove, DWORD add, UINT swpFlags) {
  return ChangeLong(hwnd_, GWL_STYLE, remove, add, swpFlags);
}

BOOL CSimpleWnd::ChangeExStyle(DWORD remove, DWORD add, UINT swpFlags) {
  return ChangeLong(hwnd_, GWL_EXSTYLE, remove, add, swpFlags);
}

LRESULT CSimpleWnd::ReflectChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  HWND target = nullptr;
  switch (msg) {
    case WM_DRAWITEM:
      // A zero wParam means the item belongs to a menu, which has no child window to reflect to.
      if (wParam) target = reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem;
      break;
    case WM_MEASUREITEM:
      // This structure carries no window handle, so the child is looked up by its control id.
      if (wParam) target = GetDlgItem(hwnd_, static_cast<int>(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->CtlID));
      break;
    case WM_DELETEITEM:
      if (wParam) target = reinterpret_cast<DELETEITEMSTRUCT*>(lParam)->hwndItem;
      break;
    case WM_COMPAREITEM:
      if (wParam) target = reinterpret_cast<COMPAREITEMSTRUCT*>(lParam)->hwndItem;
      break;
    case WM_NOTIFY: target = reinterpret_cast<NMHDR*>(lParam)->hwndFrom; break;
    case WM_COMMAND:
      // Menu and accelerator commands have no child window.
      target = reinterpret_cast<HWND>(lParam);
      break;
    case WM_PARENTNOTIFY:
      // lParam is a window handle only for creation and destruction; for mouse clicks it holds
      // coordinates and must not be cast.
      if (LOWORD(wParam) == WM_CREATE || LOWORD(wParam) == WM_DESTROY) target = reinterpret_cast<HWND>(lParam);
      else target = GetDlgItem(hwnd_, HIWORD(wParam));
      break;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_HSCROLL:
    case WM_VSCROLL: target = reinterpret_cast<HWND>(lParam); break;
    default:
      if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) target = reinterpret_cast<HWND>(lParam);
      break;
  }
  if (!target) {
    // Callers must go by handled, since the 1 returned here is no answer from a child.
    handled = FALSE;
    return 1;
  }
  handled = TRUE;
  // The offset lets the child tell its own notifications from messages meant for it: WM_COMMAND,
  // 0x111, arrives as 0x2111.
  return SendMessageW(target, msg + OCM_BASE, wParam, lParam);
}

LRESULT CSimpleWnd::NotifyParent(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  // Decided by the message number alone, before the parent is asked, and whatever the parent
  // answers.
  handled = IsReflectedTarget(msg);
  if (!handled) return 0;
  return SendMessageW(GetParent(hwnd_), msg, wParam, lParam);
}

BOOL CSimpleWnd::DefaultReflected(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // For a message below OCM_BASE this wraps to a huge number, so it is used only after the range
  // check.
  const UINT original = msg - OCM_BASE;
  bool reflected = false;
  if (msg >= OCM_BASE) {
    switch (original) {
      case WM_DRAWITEM:
      case WM_MEASUREITEM:
      case WM_DELETEITEM:
      case WM_VKEYTOITEM:
      case WM_CHARTOITEM:
      case WM_COMPAREITEM:
      case WM_NOTIFY:
      case WM_COMMAND:
      case WM_HSCROLL:
      case WM_VSCROLL:
      case WM_PARENTNOTIFY: reflected = true; break;
      default: reflected = original >= WM_CTLCOLORMSGBOX && original <= WM_CTLCOLORSTATIC;
    }
  }
  if (!reflected) return FALSE;
  // DefWindowProcW doesn't know the shifted numbers, so it gets the original: 0x2138 goes in as
  // WM_CTLCOLORSTATIC, 0x138, and yields the default brush.
  result = DefWindowProcW(hwnd, original, wParam, lParam);
  return TRUE;
}

}  // namespace ORIEL
