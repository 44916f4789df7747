/*
 * Holds DPI scaling helpers, a listener list and two dialog bases, one on SHostDialog and one on
 * SHostWnd. Both bases send a message down the same chain: reflection to a child, then the
 * listeners if it is a kind offered to them, then the host class, and last the DPI handling if
 * nobody took it. The SHostDialog one also keeps CDlgStack in step with its modal run.
 */
#include "controls/SDlgBase.h"

#include <algorithm>
#include <tuple>

#include "gdi/gdi.h"

namespace ORIEL {

int GetWindowDpiScale(HWND hwnd) {
  const UINT dpi = GetDpiForWindow(hwnd);
  // 144 dpi gives 150 and 96 gives 100; fractions are dropped. GetDpiForWindow returns 0 for an
  // invalid window, which counts as 100.
  return dpi ? static_cast<int>(dpi * 100 / 96) : 100;
}

int GetOsVersionFromNtdll(DWORD*, DWORD*, DWORD*, DWORD*) { return 0; }

bool IsOsVersionAtLeast(DWORD major, DWORD minor, DWORD build) {
  DWORD have[4] = {0, 0, 0, 0};
  GetOsVersionFromNtdll(&have[0], &have[1], &have[2], &have[3]);
  return std::tie(have[0], have[1], have[2]) >= std::tie(major, minor, build);
}

int GetSystemDpiScale(HWND hwnd) {
  HDC dc = GetDC(hwnd);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(hwnd, dc);
  return dpi * 100 / 96;
}

RECT ScaledAroundCentre(const RECT& rc, int scale) {
  const int wS = (rc.right - rc.left) * scale;
  const int hS = (rc.bottom - rc.top) * scale;
  // For edges 100 and 300 at scale 150, wS is 30000: the left edge is 200 - 150 = 50 and the right
  // 50 + 300 = 350, still centred on 200.
  const int left = (rc.left + rc.right) / 2 - wS / 200;
  const int top = (rc.top + rc.bottom) / 2 - hS / 200;
  return {left, top, left + wS / 100, top + hS / 100};
}

void SListenerList::RemoveListener(SWindow* window) {
  const auto found = std::find(listeners_.begin(), listeners_.end(), window);
  if (found != listeners_.end()) listeners_.erase(found);
}

bool SListenerList::DispatchToListeners(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // The first listener to handle the message ends the round, and its own return value is replaced
  // by 0. The loop walks the live container, so a listener must not remove itself while handling.
  for (SWindow* listener : listeners_) {
    BOOL handled = FALSE;
    listener->SendSwndMessage(msg, wParam, lParam, &handled);
    if (handled) {
      result = 0;
      return true;
    }
  }
  return false;
}

SDlgBase::SDlgBase(LPCWSTR layoutName) : SHostDialog(layoutName) {}
SDlgBase::~SDlgBase() = default;

INT_PTR SDlgBase::DoModal(HWND owner) {
  CDlgStack::Instance().Push(this);
  const INT_PTR code = SHostDialog::DoModal(owner);
  // A window that could not be made (0) never reached EndDialog: leave the
  // stack anyway, so it holds no dialog that is gone.
  CDlgStack::Instance().Pop(this);
  return code;
}

BOOL SDlgBase::EndDialog(INT_PTR code) {
  // DoModal pops the same dialog again once its loop is over, so Pop has to accept a dialog that
  // has already left the stack.
  CDlgStack::Instance().Pop(this);
  return SHostDialog::EndDialog(code);
}

INT_PTR SDlgBase::Recall() {
  EndDialog(CDlgStack::kRecalled);
  return CDlgStack::kRecalled;
}

BOOL SDlgBase::RouteMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (ReflectToChild(*this, msg, wParam, lParam, result)) return TRUE;
  if (OffersToListeners(msg) && DispatchToListeners(msg, wParam, lParam, result)) return TRUE;
  if (SHostDialog::RouteMessage(hwnd, msg, wParam, lParam, result)) return TRUE;
  // The DPI step does not claim the message: FALSE is still returned, so the caller goes on
  // treating it as unhandled.
  HandleDpiMessage(msg, wParam, lParam, result);
  return FALSE;
}

SDlgBaseWnd::SDlgBaseWnd(LPCWSTR layoutName) : SHostWnd(layoutName) {}
SDlgBaseWnd::~SDlgBaseWnd() = default;

BOOL SDlgBaseWnd::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD mapId) {
  if (mapId != 0) return FALSE;
  MsgHandledScope scope(this);
  BOOL handled = ReflectToChild(*this, msg, wParam, lParam, result);
  if (!handled && OffersToListeners(msg)) handled = DispatchToListeners(msg, wParam, lParam, result);
  if (!handled) handled = SHostWnd::HandleWindowMessage(hwnd, msg, wParam, lParam, result, 0);
  if (!handled) HandleDpiMessage(msg, wParam, lParam, result);
  return handled;
}

}  // namespace ORIEL
