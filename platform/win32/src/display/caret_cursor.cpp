// The caret (position only: the framework draws it, and the input method
// places its candidate window there) and cursors from the X cursor font.
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include <map>
#include <mutex>

#include "../user/geometry.h"
#include "../user/image_cursor.h"
#include "../user/window_state.h"
#include "native.h"
#include "win32/errors.h"
#include "win32/user32.h"
#include "x_display.h"

namespace win32::display {
namespace {

// A null hwnd means that no caret exists; the functions below test it before they touch the other
// fields.
struct Caret {
  HWND hwnd = nullptr;
  POINT pos{};
  SIZE size{};
  int hideCount = 1;  // a new caret starts hidden
};

// Guards g_caret. SetCaretPos lets it go before moveInputMethodSpot takes the display lock, so the
// two are not held together there.
std::mutex g_caretMutex;
Caret g_caret;

// Works on a copy of the caret, so the caller need not hold g_caretMutex. It does nothing without
// a display, a caret or an input context on the root window.
void moveInputMethodSpot(const Caret& caret) {
  XDisplay* x = activeDisplay();
  if (!x || !caret.hwnd) return;
  HWND root = detail::rootOf(caret.hwnd);
  const POINT offset = detail::offsetInRoot(caret.hwnd);
  std::lock_guard<DisplayMutex> lock(displayMutex());
  Native* native = nativeLocked(root);
  if (!native || !native->ic) return;
  // The spot is in the root window's coordinates, at the caret's lower edge: a caret at (10, 20),
  // 16 high, in a child offset by (30, 40) gives (40, 76).
  XPoint spot{static_cast<short>(caret.pos.x + offset.x), static_cast<short>(caret.pos.y + offset.y + caret.size.cy)};
  XVaNestedList list = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
  XSetICValues(native->ic, XNPreeditAttributes, list, nullptr);
  // Xlib allocates the nested list and leaves it to the caller to free.
  XFree(list);
}

struct SystemCursor {
  WORD id;
  unsigned int shape;
};
constexpr SystemCursor kCursors[] = {
    {32512, XC_left_ptr},
    {32513, XC_xterm},
    {32514, XC_watch},
    {32515, XC_crosshair},
    {32516, XC_sb_up_arrow},
    {32640, XC_fleur},
    {32646, XC_fleur},
    {32642, XC_bottom_right_corner},
    {32643, XC_bottom_left_corner},
    {32644, XC_sb_h_double_arrow},
    {32645, XC_sb_v_double_arrow},
    {32648, XC_X_cursor},
    {32649, XC_hand2},
    {32651, XC_question_arrow},
};

// Guards both g_current and the g_xCursors cache.
std::mutex g_cursorMutex;
HCURSOR g_current = nullptr;
std::map<WORD, Cursor> g_xCursors;

// A system cursor's handle is its id, as MAKEINTRESOURCE gives it.
Cursor xCursorOf(XDisplay* x, HCURSOR cursor) {
  // A handle that is no small integer id stands for an image cursor and is resolved elsewhere; the
  // table and cache below serve ids only.
  if (!IS_INTRESOURCE(cursor)) return imageCursorOf(x, cursor);
  const auto id = static_cast<WORD>(reinterpret_cast<uintptr_t>(cursor));
  for (const SystemCursor& entry : kCursors) {
    if (entry.id != id) continue;
    auto it = g_xCursors.find(id);
    // Each id gets its X cursor once, on first use; later calls share it. Call with g_cursorMutex
    // held.
    if (it != g_xCursors.end()) return it->second;
    Cursor made = XCreateFontCursor(x->dpy, entry.shape);
    g_xCursors[id] = made;
    return made;
  }
  return None;
}

}  // namespace
}  // namespace win32::display

using namespace win32::display;

BOOL CreateCaret(HWND hWnd, HBITMAP, int nWidth, int nHeight) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(g_caretMutex);
  // Replaces whatever caret there was, even another window's, since one g_caret serves the whole
  // process.
  g_caret = Caret{hWnd, POINT{0, 0}, SIZE{nWidth, nHeight}, 1};
  return TRUE;
}

BOOL DestroyCaret() {
  std::lock_guard<std::mutex> lock(g_caretMutex);
  if (!g_caret.hwnd) return FALSE;
  g_caret = Caret{};
  return TRUE;
}

BOOL ShowCaret(HWND hWnd) {
  std::lock_guard<std::mutex> lock(g_caretMutex);
  // A null hWnd means the current caret, whichever window has it.
  if (!g_caret.hwnd || (hWnd && hWnd != g_caret.hwnd)) return FALSE;
  // Hides add up, but shows stop at zero: a new caret (1) hidden once more (2) needs two shows,
  // and a further show changes nothing.
  if (g_caret.hideCount > 0) --g_caret.hideCount;
  return TRUE;
}

BOOL HideCaret(HWND hWnd) {
  std::lock_guard<std::mutex> lock(g_caretMutex);
  if (!g_caret.hwnd || (hWnd && hWnd != g_caret.hwnd)) return FALSE;
  ++g_caret.hideCount;
  return TRUE;
}

BOOL SetCaretPos(int X, int Y) {
  Caret caret;
  {
    std::lock_guard<std::mutex> lock(g_caretMutex);
    if (!g_caret.hwnd) return FALSE;
    g_caret.pos = POINT{X, Y};
    caret = g_caret;
  }
  moveInputMethodSpot(caret);
  return TRUE;
}

BOOL GetCaretPos(LPPOINT lpPoint) {
  std::lock_guard<std::mutex> lock(g_caretMutex);
  if (!lpPoint || !g_caret.hwnd) return FALSE;
  *lpPoint = g_caret.pos;
  return TRUE;
}

UINT GetCaretBlinkTime() { return 530; }

void win32::detail::forgetCaret(HWND hwnd) {
  std::lock_guard<std::mutex> lock(g_caretMutex);
  // A caret that has since moved to another window stays.
  if (g_caret.hwnd == hwnd) g_caret = Caret{};
}

HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
  if (!hInstance && IS_INTRESOURCE(lpCursorName)) {
    const auto id = static_cast<WORD>(reinterpret_cast<uintptr_t>(lpCursorName));
    for (const SystemCursor& entry : kCursors) {
      // The id itself becomes the handle, which xCursorOf later turns back into a table lookup; no
      // X cursor is made yet.
      if (entry.id == id) return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(id));
    }
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

HCURSOR SetCursor(HCURSOR hCursor) {
  HCURSOR previous;
  {
    // Held only for the swap, not during the window lookups below.
    std::lock_guard<std::mutex> lock(g_cursorMutex);
    previous = g_current;
    g_current = hCursor;
  }
  XDisplay* x = activeDisplay();
  if (!x || previous == hCursor) return previous;
  // The cursor shows over the window under the pointer (or the capture).
  HWND over = GetCapture();
  if (!over) {
    POINT pt{};
    GetCursorPos(&pt);
    over = WindowFromPoint(pt);
  }
  ::Window xid = over ? xidOf(win32::detail::rootOf(over)) : 0;
  if (!xid) return previous;
  // Taken again because xCursorOf reads and fills g_xCursors.
  std::lock_guard<std::mutex> lock(g_cursorMutex);
  Cursor cursor = hCursor ? xCursorOf(x, hCursor) : None;
  XDefineCursor(x->dpy, xid, cursor);
  // Without the flush the change could sit in Xlib's output buffer until some later request.
  XFlush(x->dpy);
  return previous;
}

HCURSOR GetCursor() {
  std::lock_guard<std::mutex> lock(g_cursorMutex);
  return g_current;
}

BOOL DestroyCursor(HCURSOR hCursor) {
  destroyImageCursor(hCursor);
  return TRUE;  // system cursors are shared
}
