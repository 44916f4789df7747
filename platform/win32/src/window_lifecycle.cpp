// CreateWindowExW and DestroyWindow with the messages Windows sends, in its
// order: WM_NCCREATE then WM_CREATE; on destruction owned windows go first,
// then WM_DESTROY to the window and down its children (parent first), then
// WM_NCDESTROY up from the deepest children (parent last).
#include <cstring>

#include "backend_hooks.h"
#include "message_queue.h"
#include "win32/kernel32.h"
#include "win32/messaging.h"
#include "win32/user32.h"
#include "window_class.h"

using namespace win32::detail;

namespace {

// Creates windows and takes them down again. Creation fills a record from its class, enters it in
// the table, tells the display backend, and then lets the window procedure accept or refuse
// through two messages. Destruction deals with owned windows first, then passes over the window
// and its children three times: marking, sending WM_DESTROY, and finally WM_NCDESTROY with
// removal. Messages are sent with windowLock() free, because procedures may call back in; the
// passes therefore work on copied lists of handles and look each window up again.
std::vector<HWND> childrenOf(HWND hwnd) {
  std::vector<HWND> children;
  std::lock_guard<std::mutex> lock(windowLock());
  for (auto& [value, window] : windowsLocked()) {
    if ((window->style & WS_CHILD) && window->parent == hwnd) children.push_back(window->hwnd);
  }
  return children;
}

// Returns a copy, so the table may change while the caller destroys the windows listed. Those
// already being destroyed are left out.
std::vector<HWND> ownedBy(HWND hwnd) {
  std::vector<HWND> owned;
  std::lock_guard<std::mutex> lock(windowLock());
  for (auto& [value, window] : windowsLocked()) {
    if (!(window->style & WS_CHILD) && window->owner == hwnd && !window->destroying) owned.push_back(window->hwnd);
  }
  return owned;
}

// Marks the whole subtree before any message goes out, so a handler that calls DestroyWindow on
// one of these windows gets FALSE instead of starting a second teardown. The inner block frees the
// lock before childrenOf takes it again; the mutex is not recursive.
void markDestroying(HWND hwnd) {
  {
    std::lock_guard<std::mutex> lock(windowLock());
    if (auto window = lookupWindowLocked(hwnd)) window->destroying = true;
  }
  for (HWND child : childrenOf(hwnd)) markDestroying(child);
}

void sendDestroy(HWND hwnd) {
  if (!IsWindow(hwnd)) return;
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  // Listed only after the parent's handler has run, so children it has just added are told too.
  for (HWND child : childrenOf(hwnd)) sendDestroy(child);
}

void finishDestroy(HWND hwnd) {
  for (HWND child : childrenOf(hwnd)) finishDestroy(child);
  auto window = lookupWindow(hwnd);
  if (!window) return;
  // The record is still in the table, so the handler can use its handle. removeWindow comes last
  // for the same reason, and it also lowers the class's window count.
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  forgetWindowState(hwnd);
  purgeWindow(*window->queue, hwnd);
  removeWindow(hwnd);
}

// CW_USEDEFAULT places a top-level window at a cascade position with a
// default size, as Windows does; a child gets zero.
RECT initialRect(int x, int y, int width, int height, bool child) {
  // A default x replaces y as well, and a default width replaces the height: x = CW_USEDEFAULT, y
  // = 50 puts a top-level window at 100, 100. With a default width too, the rectangle is 100, 100,
  // 740, 580.
  if (x == CW_USEDEFAULT) {
    x = child ? 0 : 100;
    y = child ? 0 : 100;
  }
  if (width == CW_USEDEFAULT) {
    width = child ? 0 : 640;
    height = child ? 0 : 480;
  }
  // Must follow the default tests: CW_USEDEFAULT is itself negative and would be turned into 0
  // here.
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  return RECT{x, y, x + width, y + height};
}

}  // namespace

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
  auto cls = findClass(lpClassName);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  auto window = std::make_shared<Window>();
  window->windowClass = cls;
  // Copied from the class, so replacing the procedure through GWLP_WNDPROC affects this window
  // alone.
  window->proc = cls->proc;
  window->style = static_cast<LONG>(dwStyle);
  window->exStyle = static_cast<LONG>(dwExStyle);
  window->instance = hInstance;
  window->extra.assign(static_cast<size_t>(cls->windowExtra), 0);
  window->threadId = GetCurrentThreadId();
  window->queue = currentQueue();

  const bool child = (dwStyle & WS_CHILD) != 0;
  // Tested before the table lookup because HWND_MESSAGE is a special value, not a handle in the
  // table. The desktop counts as no parent: a top-level window then has no owner, and a child is
  // refused.
  if (hWndParent == HWND_MESSAGE) {
    window->messageOnly = true;
  } else if (hWndParent && hWndParent != desktopHandle()) {
    std::lock_guard<std::mutex> lock(windowLock());
    if (!lookupWindowLocked(hWndParent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // A top-level window's owner is always a top-level window.
    if (child) window->parent = hWndParent;
    else window->owner = rootOfLocked(hWndParent);
  } else if (child) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  // For a child, the menu argument carries the control id that GetDlgItem searches for.
  if (child) window->id = reinterpret_cast<LONG_PTR>(hMenu);
  window->rect = initialRect(X, Y, nWidth, nHeight, child);
  window->restoreRect = window->rect;

  {
    std::lock_guard<std::mutex> lock(windowLock());
    // Balanced by removeWindow. The failures above return before this point, so they have no count
    // to take back. The block ends before insertWindow, which locks the same mutex.
    ++cls->windowCount;
  }
  HWND hwnd = insertWindow(window);

  // Holds the caller's own numbers, so a handler can see CW_USEDEFAULT here while the record
  // already has the resolved rectangle.
  CREATESTRUCTW create{};
  create.lpCreateParams = lpParam;
  create.hInstance = hInstance;
  create.hMenu = hMenu;
  create.hwndParent = hWndParent;
  create.cx = nWidth;
  create.cy = nHeight;
  create.x = X;
  create.y = Y;
  create.style = static_cast<LONG>(dwStyle);
  create.lpszName = lpWindowName;
  create.lpszClass = lpClassName;
  create.dwExStyle = dwExStyle;

  if (!child && !window->messageOnly) openDisplayOnFirstUse();
  if (const Win32DisplayBackend* backend = displayBackend(); backend && backend->windowCreated)
    backend->windowCreated(hwnd, &create, backend->context);

  if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    // WM_CREATE was never sent, so WM_DESTROY is skipped and only WM_NCDESTROY follows.
    markDestroying(hwnd);
    finishDestroy(hwnd);
    return nullptr;
  }
  // Here -1 means refusal, unlike WM_NCCREATE, where 0 does. The window then goes through the full
  // DestroyWindow sequence.
  if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // A top-level window created visible is shown once created, as Windows
  // does, with the show messages.
  if (!child && (dwStyle & WS_VISIBLE) && IsWindow(hwnd)) {
    // Clears the bit first, so that ShowWindow finds a hidden window to show.
    SetWindowLongW(hwnd, GWL_STYLE, GetWindowLongW(hwnd, GWL_STYLE) & ~WS_VISIBLE);
    ShowWindow(hwnd, SW_SHOW);
  }
  // The window may have destroyed itself while being created.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hWnd) {
  auto window = lookupWindow(hWnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Only the thread that created a window may destroy it.
  if (window->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(windowLock());
    // Ends recursion when a handler destroys the window again; the last error is not set.
    if (window->destroying) return FALSE;  // already on its way out
  }
  for (HWND owned : ownedBy(hWnd)) DestroyWindow(owned);
  markDestroying(hWnd);
  sendDestroy(hWnd);
  finishDestroy(hWnd);
  return TRUE;
}

BOOL IsWindow(HWND hWnd) {
  // The desktop has a fixed handle but no record in the table, so a lookup would miss it.
  if (hWnd == desktopHandle()) return TRUE;
  if (hWnd && lookupWindow(hWnd)) return TRUE;
  return isForeignWindow(hWnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  auto window = lookupWindow(hWnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The table holds only this process's windows, so its own id is the answer. On failure the
  // output is left untouched.
  if (lpdwProcessId) *lpdwProcessId = GetCurrentProcessId();
  return window->threadId;
}

HWND GetDesktopWindow() { return desktopHandle(); }
