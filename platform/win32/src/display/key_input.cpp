/*
 * Turns an X key event into window messages in two steps. lookUpKey reads the keysym and text from
 * the event; onKey maps that keysym to a virtual key, updates the key table and posts. The table
 * must change before the post, because postInput attaches a snapshot of it.
 */
#include "key_input.h"

#include "../user/geometry.h"
#include "../user/placement.h"
#include "input_messages.h"
#include "native.h"
#include "keyboard.h"
#include "win32/user32.h"
#include "x_display.h"

namespace win32::display {

KeyLookup lookUpKey(Native* native, XKeyEvent& e, bool press) {
  KeyLookup out;
  char buffer[64] = {};
  std::string committed;  // text an input method commits past `buffer`
  KeySym keysym = 0;
  Status status = 0;
  int length = 0;
  XIC ic = native ? native->ic : nullptr;
  if (press && ic) {
    length = Xutf8LookupString(ic, &e, buffer, sizeof buffer - 1, &keysym, &status);
    if (status == XBufferOverflow) {
      // A long phrase from the input method: asked again with the size Xlib
      // gave, so none of it is lost.
      committed.assign(static_cast<size_t>(length > 0 ? length : 0), '\0');
      length = committed.empty()
                   ? 0
                   : Xutf8LookupString(ic, &e, committed.data(), static_cast<int>(committed.size()), &keysym, &status);
      // A second lookup that fails as well leaves the text empty, not full of the zeros reserved
      // for it.
      if (status == XBufferOverflow || length < 0) length = 0;
      committed.resize(static_cast<size_t>(length));
    }
    if (status == XLookupChars || status == XLookupBoth || status == XLookupKeySym) {
    } else {
      keysym = status == XLookupNone ? 0 : keysym;
    }
  } else {
    length = XLookupString(&e, buffer, sizeof buffer - 1, &keysym, nullptr);
    if (!press) length = 0;
  }
  out.keysym = keysym;
  out.text = !committed.empty() ? committed : std::string(buffer, static_cast<size_t>(length > 0 ? length : 0));
  useLatinMeaning(e.display, e, out.keysym, out.text);
  return out;
}

void onKey(HWND top, XKeyEvent& e, bool press, const KeyLookup& key) {
  HWND focus = GetFocus();
  // Focus inside another top-level window doesn't count; the key then goes to `top` itself.
  HWND target = focus && detail::rootOf(focus) == top ? focus : top;
  if (!detail::windowEnabled(top)) return;
  const KeySym keysym = key.keysym;
  const std::wstring text = fromUtf8(key.text);
  const UINT vk = virtualKeyOf(keysym);
  if (press && (e.keycode == 0 || !vk) && !text.empty()) {
    // Committed input-method text, or a key that only types a character
    // (no virtual key stands for it): the characters alone.
    const bool imeClass = (classStyle(target) & CS_IME) != 0;
    for (wchar_t ch : text)
      postInput(target, imeClass && ch > 0x7F ? WM_IME_CHAR : WM_CHAR, static_cast<WPARAM>(ch), 1);
    return;
  }
  if (!vk) return;
  // Read before setKeyDown overwrites it: a press of a key already held is a repeat and sets bit
  // 30.
  const bool wasDown = keyDown(vk);
  setKeyDown(vk, press);
  // X keycodes start at 8, so keycode 38 gives scan code 30, kept in bits 16 to 23 of lParam,
  // where translateKey finds it.
  const UINT scan = static_cast<UINT>((e.keycode - 8) & 0xFF);
  const bool alt = keyDown(VK_MENU);
  // Ctrl held together with Alt makes an ordinary key message; F10 is a system key even alone.
  const bool sys = (alt && !keyDown(VK_CONTROL)) || vk == VK_F10;
  LPARAM lParam = 1 | (static_cast<LPARAM>(scan) << 16);
  if (alt) lParam |= 1L << 29;
  if (press) {
    if (wasDown) lParam |= 1L << 30;
    std::wstring chars;
    for (wchar_t ch : text) {
      if (ch != 0x7F) chars.push_back(ch);  // Delete makes no character on Windows
    }
    // Stored before the post, so the text is there once the message can be translated.
    rememberKeyText(target, scan, chars);
    postInput(target, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lParam);
  } else {
    lParam |= (1L << 30) | (1L << 31);
    postInput(target, sys ? WM_SYSKEYUP : WM_KEYUP, vk, lParam);
  }
}

}  // namespace win32::display
