/*
 * Shows tray tips on the UI thread for notices raised on the display's thread. Show stores the
 * notice in Pending and posts a message to a message-only window, whose handler copies the data
 * and passes it to an STipCtrl. InstallTrayTips has to run on the UI thread, since a window's
 * messages go to the thread that created it, and RemoveTrayTips must run there too, since only
 * that thread can destroy the window.
 */
#include "STrayTip.h"

#include <mutex>
#include <string>

#include "core/CSimpleWnd.h"
#include "core/STipCtrl.h"
#include "win32/tray.h"

namespace ORIEL {
namespace {

// The messages carry no data. If two notices come in before the first message is handled, both
// messages show the newer text.
constexpr UINT kShowMessage = WM_USER + 1;
constexpr UINT kHideMessage = WM_USER + 2;

// What the display's thread saw last, read on the UI thread.
struct Pending {
  std::mutex mutex;
  std::wstring text;
  POINT pointer{};
  RECT tray{};
};

// The message-only window that receives the display thread's notices on
// the UI thread, and the tip it shows them in (made at the first notice).
class STrayTipHost : public CSimpleWnd {
 public:
  BOOL HandleWindowMessage(HWND, UINT msg, WPARAM, LPARAM, LRESULT& result, DWORD) override {
    if (msg == kShowMessage) {
      std::wstring text;
      POINT pointer{};
      RECT tray{};
      {
        // Held only for the copy, so the display's thread does not wait while the tip is made and
        // shown.
        std::lock_guard<std::mutex> lock(pending_.mutex);
        text = pending_.text;
        pointer = pending_.pointer;
        tray = pending_.tray;
      }
      // The scale is a percentage of 96 dpi: 144 dpi gives 144 * 100 / 96 = 150.
      if (STipCtrl* tip = Tip())
        tip->ShowTipAt(text.c_str(), pointer, static_cast<int>(Win32DisplayDpi() * 100 / 96), tray);
      result = 0;
      return TRUE;
    }
    if (msg == kHideMessage) {
      if (tip_) tip_->HideTip();
      result = 0;
      return TRUE;
    }
    return FALSE;
  }

  void DestroyTip() {
    if (tip_ && IsWindow(tip_->GetHwnd())) DestroyWindow(tip_->GetHwnd());  // it deletes itself
    tip_ = nullptr;
  }

  Pending& pending() { return pending_; }

 private:
  STipCtrl* Tip() {
    if (tip_) return tip_;
    auto* tip = new STipCtrl();
    if (!tip->CreateTipWindow()) {
      // Without a window the tip never gets the ReleaseThunk call that deletes it. tip_ stays
      // null, so the next notice tries again.
      delete tip;
      return nullptr;
    }
    tip_ = tip;
    return tip_;
  }

  Pending pending_;
  STipCtrl* tip_ = nullptr;
};

std::mutex g_mutex;
STrayTipHost* g_host = nullptr;
HWND g_hostHwnd = nullptr;

void Show(HWND, UINT, LPCWSTR text, POINT pointer, RECT, RECT tray) {
  // Held until the message is posted, so RemoveTrayTips cannot delete the host in between. The
  // order is g_mutex first, then the pending mutex.
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_host) return;
  {
    std::lock_guard<std::mutex> pendingLock(g_host->pending().mutex);
    g_host->pending().text = text ? text : L"";
    g_host->pending().pointer = pointer;
    g_host->pending().tray = tray;
  }
  PostMessageW(g_hostHwnd, kShowMessage, 0, 0);
}

void Hide(HWND, UINT) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_host) PostMessageW(g_hostHwnd, kHideMessage, 0, 0);
}

const Win32TrayTipPresenter kPresenter{&Show, &Hide};

}  // namespace

void InstallTrayTips() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_host) return;
  auto* host = new STrayTipHost();
  HWND hwnd = host->Create(L"oriel tray tip", 0, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr);
  if (!hwnd) {
    delete host;
    return;
  }
  g_host = host;
  g_hostHwnd = hwnd;
  // Set last, when the host and its window are ready for notices.
  Win32SetTrayTipPresenter(&kPresenter);
}

void RemoveTrayTips() {
  STrayTipHost* host = nullptr;
  HWND hwnd = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Win32SetTrayTipPresenter(nullptr);
    host = g_host;
    hwnd = g_hostHwnd;
    // Cleared under the lock, so a later Show or Hide finds no host and the teardown below can run
    // unlocked.
    g_host = nullptr;
    g_hostHwnd = nullptr;
  }
  if (!host) return;
  host->DestroyTip();
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  // The window goes first, because its messages are handled by this object.
  delete host;
}

}  // namespace ORIEL
