#include "core/STipCtrl.h"

#include "core/SLog.h"
#include "res.mgr/SUiDef.h"

namespace ORIEL {
namespace {

constexpr DWORD kTipStyle = 0x80000003;  // WS_POPUP with the low bits 1 and 2
constexpr DWORD kTipExStyle = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
constexpr wchar_t kTipFace[] = L"宋体";  // without a UI definition
constexpr int kPadding = 5;

// Tips read as part of the program: the face of its UI definition's
// default font, the one its windows' texts fall back to.
SStringW TipFace() {
  IUiDefInfo* def = SUiDef::CurrentInfo();
  if (def && !def->GetDefFontInfo().strFace.IsEmpty()) return def->GetDefFontInfo().strFace;
  return SStringW(kTipFace);
}

bool IsVisible(HWND hwnd) { return hwnd && (GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0; }

}  // namespace

STipCtrl::STipCtrl() = default;

STipCtrl::~STipCtrl() {
  if (font_) DeleteObject(font_);
}

void STipCtrl::MakeFont(int scale) {
  LOGFONTW lf{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  lf.lfHeight = scale * -12 / 100;
  wcsncpy(lf.lfFaceName, TipFace().c_str(), LF_FACESIZE - 1);
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  HFONT font = CreateFontIndirectW(&lf);
  if (!font) {
    SLOGW(SLOG_LEVEL_ERROR, "ORIEL::STipCtrl::MakeFont", L"CreateFontIndirectW failed for height %d",
          static_cast<int>(lf.lfHeight));
    return;
  }
  if (font_) DeleteObject(font_);
  font_ = font;
  fontScale_ = scale;
}

BOOL STipCtrl::CreateTipWindow() {
  if (!Create(L"oriel tooltip", kTipStyle, kTipExStyle, 0, 0, 0, 0, nullptr, nullptr)) return FALSE;
  MakeFont(100);
  fontScale_ = 0;  // no tip yet: the first one sets the scale
  return TRUE;
}

BOOL STipCtrl::PreFilter(MSG* msg) {
  if (GetHwnd()) FeedMouse(msg);
  return FALSE;
}

void STipCtrl::UpdateTip(const TipId& id, const RECT& rect, LPCWSTR text, int scale) {
  if (id == id_) return;
  id_ = id;
  // The tip a click dismissed stays away while the pointer stays on it.
  if (dismissed_ && id == dismissedId_) {
    Hide();
    return;
  }
  dismissed_ = false;
  tipRect_ = rect;
  text_ = text ? text : L"";
  if (scale != fontScale_) MakeFont(scale);
  text_.Replace(L"\\n", L"\n");
  if (IsVisible(GetHwnd())) {
    PlaceAndShow();
    return;
  }
  // The move that named the tip went by before the tip had a rectangle:
  // it starts the delay now.
  if (lastMoveHwnd_ && PtInRect(&tipRect_, lastMovePoint_)) StartDelay(lastMoveHwnd_, lastMovePoint_);
}

void STipCtrl::ClearTip() {
  id_ = TipId{};
  Hide();
}

void STipCtrl::StartDelay(HWND from, POINT pt) {
  HWND hwnd = GetHwnd();
  if (!hwnd || IsVisible(hwnd) || text_.IsEmpty()) return;
  ::SetTimer(hwnd, kTimerDelay, delay_, nullptr);
  ClientToScreen(from, &pt);
  anchor_ = pt;
  SetRectEmpty(&panel_);
}

void STipCtrl::ShowTipAt(LPCWSTR text, POINT pointer, int scale, const RECT& panel) {
  HWND hwnd = GetHwnd();
  if (!hwnd) return;
  Hide();
  id_ = TipId{};
  dismissed_ = false;
  text_ = text ? text : L"";
  text_.Replace(L"\\n", L"\n");
  if (text_.IsEmpty()) return;
  if (scale != fontScale_) MakeFont(scale);
  anchor_ = pointer;
  panel_ = panel;
  ::SetTimer(hwnd, kTimerDelay, delay_, nullptr);
}

RECT STipCtrl::PlaceTip(POINT pointer, SIZE size, const RECT& work) {
  RECT rc{pointer.x, pointer.y + kOffsetBelow, pointer.x + size.cx, pointer.y + kOffsetBelow + size.cy};
  // No room below: above the pointer, clear of it by the same margin the
  // cursor's height leaves below.
  if (rc.bottom > work.bottom) {
    OffsetRect(&rc, 0, pointer.y - size.cy - (kOffsetBelow - 16) - rc.top);
    // A pointer on a panel at the bottom: above the panel.
    if (rc.bottom > work.bottom) OffsetRect(&rc, 0, work.bottom - rc.bottom);
  }
  if (rc.right > work.right) OffsetRect(&rc, work.right - rc.right, 0);
  if (rc.left < work.left) OffsetRect(&rc, work.left - rc.left, 0);
  if (rc.top < work.top) OffsetRect(&rc, 0, work.top - rc.top);
  return rc;
}

RECT STipCtrl::PlaceTipBeside(const RECT& panel, POINT pointer, SIZE size, const RECT& screen) {
  const bool panelBelowMiddle = panel.top + panel.bottom > screen.top + screen.bottom;
  const int top = panelBelowMiddle ? panel.top - size.cy : panel.bottom;
  RECT rc{pointer.x, top, pointer.x + size.cx, top + size.cy};
  if (rc.right > screen.right) OffsetRect(&rc, screen.right - rc.right, 0);
  if (rc.left < screen.left) OffsetRect(&rc, screen.left - rc.left, 0);
  return rc;
}

void STipCtrl::FeedMouse(MSG* msg) {
  HWND hwnd = GetHwnd();
  if (!hwnd) return;
  switch (msg->message) {
    case WM_MOUSEMOVE: {
      POINT pt{static_cast<short>(LOWORD(msg->lParam)), static_cast<short>(HIWORD(msg->lParam))};
      lastMoveHwnd_ = msg->hwnd;
      lastMovePoint_ = pt;
      if (dismissed_ && !PtInRect(&dismissedRect_, pt)) dismissed_ = false;
      if (!PtInRect(&tipRect_, pt)) {
        Hide();
        return;
      }
      StartDelay(msg->hwnd, pt);
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      // A click dismisses the tip it was on until the pointer leaves it.
      if (!text_.IsEmpty() && !dismissed_) {
        dismissed_ = true;
        dismissedId_ = id_;
        dismissedRect_ = tipRect_;
      }
      Hide();
      return;
    default: return;
  }
}

void STipCtrl::Hide() {
  HWND hwnd = GetHwnd();
  if (!hwnd) return;
  if (IsVisible(hwnd)) ShowWindow(hwnd, SW_HIDE);
  // A pending show has nothing left to show.
  ::KillTimer(hwnd, kTimerDelay);
  ::KillTimer(hwnd, kTimerDisplay);
  SetRectEmpty(&tipRect_);
  text_.Empty();
}

void STipCtrl::PlaceAndShow() {
  HWND hwnd = GetHwnd();
  if (!hwnd || text_.IsEmpty()) return;
  RECT textRect{0, 0, kWrapWidth, 0};
  HDC dc = GetDC(hwnd);
  HGDIOBJ oldFont = SelectObject(dc, font_);
  DrawTextW(dc, text_.c_str(), text_.GetLength(), &textRect, DT_CALCRECT | DT_WORDBREAK);
  SelectObject(dc, oldFont);
  ReleaseDC(hwnd, dc);
  const SIZE size{textRect.right - textRect.left + 2 * kPadding, textRect.bottom - textRect.top + 2 * kPadding};
  // On the work area of the pointer's monitor: never under a panel or
  // beyond the screen's edge.
  RECT work{anchor_.x, anchor_.y, anchor_.x + size.cx, anchor_.y + kOffsetBelow + size.cy};
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(MonitorFromPoint(anchor_, MONITOR_DEFAULTTONEAREST), &info)) work = info.rcWork;
  RECT rc = PlaceTip(anchor_, size, work);
  if (!IsRectEmpty(&panel_)) {
    // Clear of the panel the pointer is over, on the panel's monitor.
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoW(MonitorFromRect(&panel_, MONITOR_DEFAULTTONEAREST), &info)) screen = info.rcMonitor;
    rc = PlaceTipBeside(panel_, anchor_, size, screen);
  }
  SetWindowPos(hwnd, HWND_TOPMOST, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
               SWP_NOOWNERZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void STipCtrl::OnPaint(HWND hwnd) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc{};
  GetClientRect(hwnd, &rc);
  HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  // The default pen draws the one-pixel black frame.
  Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
  SelectObject(dc, oldBrush);
  DeleteObject(brush);
  InflateRect(&rc, -kPadding, -kPadding);
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, font_);
  DrawTextW(dc, text_.c_str(), text_.GetLength(), &rc, DT_WORDBREAK);
  SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

BOOL STipCtrl::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT& result, DWORD) {
  switch (msg) {
    case WM_PAINT:
      OnPaint(hwnd);
      result = 0;
      return TRUE;
    case WM_TIMER:
      if (wParam == kTimerDelay) {
        ::KillTimer(hwnd, kTimerDelay);
        PlaceAndShow();
        ::SetTimer(hwnd, kTimerDisplay, displayTime_, nullptr);
      } else if (wParam == kTimerDisplay) {
        Hide();
      }
      result = 0;
      return TRUE;
    default: return FALSE;
  }
}

void STipCtrl::ReleaseThunk(HWND oldHwnd) {
  CSimpleWnd::ReleaseThunk(oldHwnd);
  delete this;
}

}  // namespace ORIEL
