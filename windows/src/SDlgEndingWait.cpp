#include "windows/SDlgEndingWait.h"

#include <utility>

#include "win32/windows.h"

using namespace ORIEL;

namespace {

// The look's timer: a raw id, matched whole (a framework window's own
// timers carry its handle in their low bits).
constexpr UINT_PTR kLookTimer = 0x51A7;

}  // namespace

SDlgEndingWait::SDlgEndingWait(std::function<bool()> ended)
    : SDlgTip(SStringW(L"提示"), SStringW(L"程序正在完成上一次的录音，完成后自动打开。"), SStringW(), SStringW(),
              SStringW(L"取消"), SStringW()),
      ended_(std::move(ended)) {}

BOOL SDlgEndingWait::HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                                         DWORD mapId) {
  if (mapId == 0 && msg == WM_TIMER && wParam == kLookTimer) {
    if (ended_()) {
      ::KillTimer(hwnd, kLookTimer);
      EndDialog(kEnded);
    }
    result = 0;
    return TRUE;
  }
  const BOOL handled = SDlgTip::HandleWindowMessage(hwnd, msg, wParam, lParam, result, mapId);
  // Shown first, looked at from then on.
  if (mapId == 0 && msg == WM_INITDIALOG) ::SetTimer(hwnd, kLookTimer, kLookMs, nullptr);
  return handled;
}

bool WaitForEndingProgram(const std::function<bool()>& ended) {
  SDlgEndingWait box(ended);
  const INT_PTR code = box.RunModal(nullptr);
  if (code == SDlgEndingWait::kEnded) return true;
  if (code != 0) return false;
  // No box (its layout could not be made): the wait goes on all the same.
  while (!ended()) Sleep(SDlgEndingWait::kLookMs);
  return true;
}

std::wstring EndingOutlastedText(DWORD waitedMs) {
  return L"程序在 " + std::to_wstring(waitedMs / 1000) +
         L" 秒内没有完成上一次的录音并退出（声音服务可能没有响应），这次没有打开。请稍后再打开程序。";
}
