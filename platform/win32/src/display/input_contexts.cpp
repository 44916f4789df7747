// imm32 over XIM: each window's default context is its handle's own value;
// detaching takes the X input context's focus away, and composition
// positions become the input method's spot.
#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "../user/geometry.h"
#include "native.h"
#include "preedit.h"
#include "win32/errors.h"
#include "win32/imm.h"
#include "win32/windowing.h"
#include "x_display.h"

namespace win32::display {
namespace {

// Guards both maps below. It is released before setFocus or setSpot takes the display mutex, so
// the two locks are not nested here.
std::mutex g_mutex;
// A null value means the window was detached; no entry means it still has its default context.
std::map<HWND, HIMC> g_associated;  // windows whose context was changed
std::map<HIMC, COMPOSITIONFORM> g_compositionForms;

// The context is the handle's own bits, so windowOf can reverse it without a table and
// ImmReleaseContext has nothing to free.
HIMC defaultContext(HWND hwnd) { return reinterpret_cast<HIMC>(hwnd); }

HWND windowOf(HIMC himc) { return reinterpret_cast<HWND>(himc); }

// The X input context belongs to the top-level window, so a call for a child changes the focus of
// its whole root.
void setFocus(HWND hwnd, bool focus) {
  if (!activeDisplay()) return;
  std::lock_guard<DisplayMutex> lock(displayMutex());
  Native* native = nativeLocked(detail::rootOf(hwnd));
  if (!native || !native->ic) return;
  if (focus) XSetICFocus(native->ic);
  else XUnsetICFocus(native->ic);
}

// Takes a point relative to hwnd and moves it into root coordinates: (10, 20) in a child at offset
// (100, 50) becomes (110, 70).
void setSpot(HWND hwnd, POINT pt) {
  if (!activeDisplay()) return;
  const HWND root = detail::rootOf(hwnd);
  const POINT offset = detail::offsetInRoot(hwnd);
  std::lock_guard<DisplayMutex> lock(displayMutex());
  Native* native = nativeLocked(root);
  if (!native || !native->ic) return;
  XPoint spot{static_cast<short>(pt.x + offset.x), static_cast<short>(pt.y + offset.y)};
  // The list keeps a pointer to spot, so spot must live until XSetICValues returns. XFree releases
  // only the list.
  XVaNestedList list = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
  XSetICValues(native->ic, XNPreeditAttributes, list, nullptr);
  XFree(list);
}

}  // namespace
}  // namespace win32::display

using namespace win32::display;

HIMC ImmGetContext(HWND hWnd) {
  if (!IsWindow(hWnd)) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_associated.find(hWnd);
  return it == g_associated.end() ? defaultContext(hWnd) : it->second;
}

BOOL ImmReleaseContext(HWND, HIMC) { return TRUE; }

HIMC ImmAssociateContext(HWND hWnd, HIMC hIMC) {
  if (!IsWindow(hWnd)) return nullptr;
  HIMC previous;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_associated.find(hWnd);
    previous = it == g_associated.end() ? defaultContext(hWnd) : it->second;
    // Giving back the default removes the entry, so the map holds only windows that differ from
    // it.
    if (hIMC == defaultContext(hWnd)) g_associated.erase(hWnd);
    else g_associated[hWnd] = hIMC;
  }
  setFocus(hWnd, hIMC != nullptr);
  return previous;
}

BOOL ImmSetCompositionWindow(HIMC hIMC, LPCOMPOSITIONFORM lpCompForm) {
  if (!hIMC || !lpCompForm || !IsWindow(windowOf(hIMC))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_compositionForms[hIMC] = *lpCompForm;
  }
  // The form is stored whatever its style, but only a style that carries a point moves the spot.
  if (lpCompForm->dwStyle & (CFS_POINT | CFS_RECT)) setSpot(windowOf(hIMC), lpCompForm->ptCurrentPos);
  return TRUE;
}

// Fails until a form has been set for this context; there is no default form.
BOOL ImmGetCompositionWindow(HIMC hIMC, LPCOMPOSITIONFORM lpCompForm) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_compositionForms.find(hIMC);
  if (!lpCompForm || it == g_compositionForms.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpCompForm = it->second;
  return TRUE;
}

BOOL ImmSetCandidateWindow(HIMC hIMC, LPCANDIDATEFORM lpCandidate) {
  if (!hIMC || !lpCandidate || !IsWindow(windowOf(hIMC))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The position is not stored. It moves the same spot as the composition window, so the later
  // call wins.
  if (lpCandidate->dwStyle & (CFS_CANDIDATEPOS | CFS_EXCLUDE | CFS_POINT))
    setSpot(windowOf(hIMC), lpCandidate->ptCurrentPos);
  return TRUE;
}

LONG ImmGetCompositionStringW(HIMC hIMC, DWORD dwIndex, LPVOID lpBuf, DWORD dwBufLen) {
  if (!hIMC || !IsWindow(windowOf(hIMC))) return IMM_ERROR_GENERAL;
  std::wstring text;
  int caret = 0;
  if (!compositionOf(win32::detail::rootOf(windowOf(hIMC)), &text, &caret)) return IMM_ERROR_NODATA;
  switch (dwIndex) {
    // The caret is the return value itself; the buffer is not touched.
    case GCS_CURSORPOS: return caret;
    case GCS_COMPSTR: {
      const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(WCHAR));
      // Without a buffer the answer is the size needed, in bytes and with no terminator counted.
      if (!lpBuf || dwBufLen == 0) return static_cast<LONG>(bytes);
      // Rounds the buffer down to whole characters: room for three and one spare byte copies
      // three. No terminator is written.
      const DWORD copied = std::min<DWORD>(bytes, dwBufLen / sizeof(WCHAR) * sizeof(WCHAR));
      std::memcpy(lpBuf, text.data(), copied);
      return static_cast<LONG>(copied);
    }
    default: return IMM_ERROR_GENERAL;
  }
}
