// RegisterHotKey/UnregisterHotKey: a passive grab of the key on the root
// window for every combination of the lock modifiers, so the hot key works
// whatever Caps Lock and Num Lock are. Another client's grab makes the
// server answer BadAccess, and the registration fails as on Windows.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "../user/window_state.h"
#include "event_routing.h"
#include "keyboard.h"
#include "win32/kernel32.h"
#include "win32/messaging.h"
#include "win32/user32.h"
#include "x_display.h"

namespace win32::display {
namespace {

struct HotKey {
  HWND hwnd;
  DWORD thread;  // for hot keys without a window
  int id;
  UINT modifiers;
  UINT vk;
  KeyCode keycode;
  unsigned int xModifiers;
};

std::mutex g_mutex;
std::vector<HotKey> g_hotKeys;

constexpr UINT kModifierBits = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

unsigned int xModifiersOf(UINT modifiers) {
  unsigned int mask = 0;
  if (modifiers & MOD_ALT) mask |= Mod1Mask;
  if (modifiers & MOD_CONTROL) mask |= ControlMask;
  if (modifiers & MOD_SHIFT) mask |= ShiftMask;
  if (modifiers & MOD_WIN) mask |= Mod4Mask;
  return mask;
}

unsigned int numLockMask(XDisplay* x) {
  unsigned int mask = Mod2Mask;
  XModifierKeymap* map = XGetModifierMapping(x->dpy);
  if (!map) return mask;
  const KeyCode numLock = XKeysymToKeycode(x->dpy, XK_Num_Lock);
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (numLock && map->modifiermap[modifier * map->max_keypermod + k] == numLock) mask = 1u << modifier;
    }
  }
  XFreeModifiermap(map);
  return mask;
}

std::vector<unsigned int> lockVariants(XDisplay* x, unsigned int base) {
  const unsigned int num = numLockMask(x);
  return {base, base | LockMask, base | num, base | LockMask | num};
}

// The grabs' own errors: the server answers a grab another client holds
// with BadAccess, later, as an error event. Only errors of these requests
// count; any other error met meanwhile (another thread's request) goes on
// to the handler that was installed.
struct GrabRequests {
  unsigned long first = 0, last = 0;
  int error = 0;  // the first error of the grabs
  XErrorHandler next = nullptr;
};
// X_GrabKey of the core protocol (Xproto.h would clash with our BOOL).
constexpr int kGrabKeyRequest = 33;
GrabRequests* g_grabRequests = nullptr;  // while grabbing, under the trap's lock

int grabErrorHandler(Display* dpy, XErrorEvent* event) {
  GrabRequests* grabs = g_grabRequests;
  if (grabs && event->request_code == kGrabKeyRequest && event->serial >= grabs->first &&
      event->serial <= grabs->last) {
    if (!grabs->error) grabs->error = event->error_code;
    return 0;
  }
  return grabs && grabs->next ? grabs->next(dpy, event) : 0;
}

// Grabs the key for every combination of the lock modifiers; the error
// the server answered the first refused grab with, 0 when none was.
int grabAll(XDisplay* x, KeyCode keycode, const std::vector<unsigned int>& variants) {
  GrabRequests grabs;
  withErrorTrap(x, [&] {
    grabs.next = XSetErrorHandler(grabErrorHandler);
    g_grabRequests = &grabs;
    grabs.first = NextRequest(x->dpy);
    for (unsigned int modifiers : variants)
      XGrabKey(x->dpy, keycode, modifiers, x->root, False, GrabModeAsync, GrabModeAsync);
    grabs.last = NextRequest(x->dpy) - 1;
    // Every answer is in once the round trip returns.
    XSync(x->dpy, False);
    g_grabRequests = nullptr;
    XSetErrorHandler(grabs.next);
  });
  return grabs.error;
}

}  // namespace

bool dispatchHotKey(XDisplay* x, const XKeyEvent& event) {
  const unsigned int ignored = LockMask | numLockMask(x);
  const unsigned int state = event.state & ~ignored & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const HotKey& key : g_hotKeys) {
    if (key.keycode != event.keycode || key.xModifiers != state) continue;
    const LPARAM lParam = MAKELPARAM(key.modifiers & kModifierBits, key.vk);
    if (key.hwnd) PostMessageW(key.hwnd, WM_HOTKEY, static_cast<WPARAM>(key.id), lParam);
    else PostThreadMessageW(key.thread, WM_HOTKEY, static_cast<WPARAM>(key.id), lParam);
    return true;
  }
  return true;  // a root key event that is no longer ours: nothing to do
}

}  // namespace win32::display

using namespace win32::display;

BOOL RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk) {
  if (hWnd && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const KeySym keysym = keysymOfVirtualKey(vk);
  if (!keysym) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HotKey key{hWnd, GetCurrentThreadId(),     id, fsModifiers & (kModifierBits | MOD_NOREPEAT), vk,
             0,    xModifiersOf(fsModifiers)};
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const HotKey& other : g_hotKeys) {
    const bool sameId = other.hwnd == hWnd && other.id == id && (hWnd || other.thread == key.thread);
    const bool sameKeys = other.vk == vk && other.xModifiers == key.xModifiers;
    if (sameId || sameKeys) {
      SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
      return FALSE;
    }
  }
  if (XDisplay* x = xdisplay()) {
    key.keycode = XKeysymToKeycode(x->dpy, keysym);
    if (!key.keycode) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const auto variants = lockVariants(x, key.xModifiers);
    if (const int error = grabAll(x, key.keycode, variants)) {
      // Refused (another client holds it, as a window manager holds its own
      // keys): take back whatever part we did get.
      withErrorTrap(x, [&] {
        for (unsigned int modifiers : variants) XUngrabKey(x->dpy, key.keycode, modifiers, x->root);
      });
      SetLastError(error == BadAccess ? ERROR_HOTKEY_ALREADY_REGISTERED : ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  g_hotKeys.push_back(key);
  return TRUE;
}

namespace {

void release(const HotKey& key) {
  XDisplay* x = activeDisplay();
  if (!x || !key.keycode) return;
  withErrorTrap(x, [&] {
    for (unsigned int modifiers : lockVariants(x, key.xModifiers)) XUngrabKey(x->dpy, key.keycode, modifiers, x->root);
  });
}

}  // namespace

BOOL UnregisterHotKey(HWND hWnd, int id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const DWORD thread = GetCurrentThreadId();
  auto it = std::find_if(g_hotKeys.begin(), g_hotKeys.end(), [&](const HotKey& key) {
    return key.hwnd == hWnd && key.id == id && (hWnd || key.thread == thread);
  });
  if (it == g_hotKeys.end()) {
    SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
    return FALSE;
  }
  release(*it);
  g_hotKeys.erase(it);
  return TRUE;
}

void win32::detail::forgetHotKeys(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::erase_if(g_hotKeys, [hwnd](const HotKey& key) {
    if (key.hwnd != hwnd) return false;
    release(key);
    return true;
  });
}
