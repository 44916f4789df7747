// X windows behind the table's top-level and pop-up windows. Child windows
// stay table entries drawn by their root's surface, except the few made
// real with Win32SetNativeChild: those get an X subwindow of their root's
// X window and a backing surface of their own. Every operation is a
// no-op when there is no display or the window has no X window, so the
// user32 calls above can call them unconditionally.
#pragma once

#include <X11/Xlib.h>
#include <cairo.h>

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "win32/types.h"

namespace win32::display {

// How a layered window's image is shown: opaque pixels of the colour key
// (0xRRGGBB) are cut away, and `alpha` makes the whole window that much
// more transparent on top of each pixel's own alpha.
struct LayeredLook {
  bool useKey = false;
  uint32_t keyRgb = 0;
  BYTE alpha = 255;
  bool operator==(const LayeredLook&) const = default;
};

struct Native {
  HWND hwnd = nullptr;
  ::Window xid = 0;
  DWORD thread = 0;
  bool overrideRedirect = false;
  bool argb = false;  // 32-bit visual: a compositor does the alpha
  bool layered = false;
  XIC ic = nullptr;
  int width = 0, height = 0;
  bool mapped = false;
  int ownUnmaps = 0;             // unmaps we asked for, so the echo is not an iconify
  bool statesToConfirm = false;  // mapped by us: the manager's taking of it checks its states
  // Placements we asked the server for, with the serial of each request,
  // whose ConfigureNotify has not come back yet: neither their echoes nor
  // any configure the server made before the latest of them may undo it.
  struct OwnConfigure {
    RECT rect;
    unsigned long serial;
  };
  std::deque<OwnConfigure> ownConfigures;
  bool parentIsRoot = true;  // false once a window manager reparents it
  cairo_surface_t* xsurface = nullptr;
  cairo_surface_t* layeredImage = nullptr;  // the image last shown, with its look
  LayeredLook look;
  // What the screen showed beneath a window faded by a constant alpha, for
  // blending it there when no compositor runs; null until needed.
  cairo_surface_t* backdrop = nullptr;
  // The image size last shown whole (and shaped for); 0 until one is.
  int shapedWidth = 0, shapedHeight = 0;
  // Which pixels of that image the shape holds (1) or cuts away (0), row
  // by row: a present that leaves the shape as it was sends no reshape,
  // whose exposure would make the server ask for the same pixels again.
  // Empty while unknown (never shaped whole, or an animation's shape).
  std::vector<uint8_t> shapeMask;
  bool animating = false;    // AnimateWindow has cut the window's shape
  bool child = false;        // a real child: a subwindow of its root's X window
  bool skipTaskbar = false;  // taken off the task bar and pager (ITaskbarList::DeleteTab)
  // The icon file's _NET_WM_ICON entries the window shows (kept for the
  // process's life), or null: what it shows is not sent to it again.
  const std::vector<long>* iconEntries = nullptr;
  bool obscured = false;    // the server's last word: VisibilityFullyObscured
  bool unobscured = false;  // the server's last word: VisibilityUnobscured
};

// Call with displayMutex() held.
Native* nativeLocked(HWND hwnd);
HWND hwndOfXLocked(::Window xid);
::Window xidOf(HWND hwnd);  // 0 when none
// Covered by other windows (Win32IsWindowCovered): fully obscured, and
// not because of a shape of its own. A layered window's shape, cut from
// its alpha, or a shape cut for AnimateWindow can leave nothing to see,
// which the server reports the same way; such a window must still paint.
// `exStyle` is the window's (read before taking the lock). Call with
// displayMutex() held.
bool coveredLocked(const Native& native, LONG exStyle);

void nativeMoveResize(HWND hwnd, const RECT& screenRect);
// The window manager (or the user, through it) gave the window a new size:
// the surface the window is shown through takes it, so that nothing drawn
// beyond the old size is cut away.
void nativeSizedByDisplay(HWND hwnd, int width, int height);
// Real child windows (Win32SetNativeChild): whether `hwnd` is one, and,
// after `moved` (a child window) was moved or sized, every real child at or
// below it follows to its new place in its root.
bool isNativeChild(HWND hwnd);
// Call with displayMutex() held.
std::vector<HWND> nativeChildrenLocked();
// The top-level and pop-up windows with an X window, with their threads.
// Call with displayMutex() held.
std::vector<std::pair<HWND, DWORD>> nativeTopLevelsLocked();
// Records a native window made outside nativeWindowCreated; its thread
// then reads events too.
void nativeAdd(HWND hwnd, const Native& native);
void nativeChildrenFollow(HWND moved);
void nativeMap(HWND hwnd);
void nativeUnmap(HWND hwnd);
// Once a window manager has taken a window we mapped (WM_STATE says
// NormalState), the _NET_WM_STATE entries its styles want and it lacks
// are asked for again.
void nativeConfirmStates(HWND hwnd);
void nativeIconify(HWND hwnd);
void nativeRaise(HWND hwnd);
void nativeLower(HWND hwnd);
void nativeRestackBelow(HWND hwnd, HWND above);
void nativeSetTopmost(HWND hwnd, bool topmost);
void nativeMaximizedHint(HWND hwnd, bool maximized);
void nativeFocus(HWND hwnd);
// True for a FocusIn or FocusOut (made after the server had handled request
// `serial`) that predates our latest activation.
bool focusEventIsStale(unsigned long serial);
void nativeActivateRequest(HWND hwnd);
void nativePublishStyle(HWND hwnd, LONG style);
void nativeSetOpacity(HWND hwnd, BYTE alpha, bool set);
// One frame of AnimateWindow: only `visible` (client coordinates) shows,
// holding the backing's picture from `source` on. The end restores the
// whole window and its picture.
void nativeAnimationFrame(HWND hwnd, const RECT& visible, POINT source);
void nativeAnimationEnd(HWND hwnd);
// The minimum size in the window manager's size hints (PMinSize).
void nativeMinimumSize(HWND hwnd, int width, int height);
// The window's icons as _NET_WM_ICON: ARGB pixels, big icon first.
void nativeSetIcons(HWND hwnd, HICON big, HICON small);
// The Cairo image surface an icon holds (through the installed reader), or null.
void* iconSurfaceOf(HICON icon);
// True when a ConfigureNotify (non-synthetic, made after the server had
// handled request `serial`) must not move the window: the echo of our own
// latest placement, or a configure made before that placement was handled,
// which it outdates. Requests the event has seen handled are dropped.
bool takeOwnConfigure(HWND hwnd, const RECT& rect, unsigned long serial);
// Copies `clientRect` of the window's backing surface to the screen.
void presentRect(HWND hwnd, const RECT& clientRect);
// The window's pixels in `to` (client coordinates, inside the window)
// were moved there by dx, dy in its backing surface: the screen follows,
// by the server's own copy when nothing covers the window (so nothing of
// it is lost), else by presenting `to` again.
void nativeScroll(HWND hwnd, const RECT& to, int dx, int dy);
// Shows the `dirty` part of an ARGB32 premultiplied image of the whole
// window (per-pixel alpha only; the look adds the rest). The image is kept
// for re-exposure.
void presentLayered(HWND hwnd, cairo_surface_t* image, const LayeredLook& look, const RECT& dirty);
// Shows the `area` part of the last image again (after an Expose).
void representLayered(HWND hwnd, const RECT& area);

}  // namespace win32::display

namespace win32::display {
// Keyboard grab for pop-ups that take keys without being activated (menus).
bool nativeGrabKeyboard(HWND hwnd);
void nativeUngrabKeyboard();
}  // namespace win32::display
