// The Latin meaning of a key on a non-Latin layout. Shortcuts are defined
// on Latin letters (Ctrl+A, Alt+S); with a Russian or Greek layout active
// the same keys give Cyrillic or Greek keysyms, which have no virtual key.
// Like the toolkits of this desktop, the key is looked up in the first
// group of the keymap that gives it a Latin keysym ("us" of "us,ru"); a
// keymap with no such group ("ru" alone) falls back to the US key at the
// key's place, found by its XKB name (AC01 is the A key on every layout).
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>
#include <string>

#include "keyboard.h"

namespace win32::display {
namespace {

// Only keys that type a character beyond Latin-1 are reread: the letters
// of Latin layouts (ä, é, ß) are what their users' shortcuts mean, and
// modifiers, function keys, dead keys and vendor keys keep what the layout
// says.
bool typesNonLatin1Character(KeySym keysym) {
  return (keysym >= 0x100 && keysym < 0xFE00) || (keysym >= 0x01000100 && keysym <= 0x0110FFFF);
}

// The first group whose base keysym for the key has a virtual key; -1 when
// none has.
int latinGroup(Display* dpy, KeyCode keycode) {
  for (int group = 0; group < XkbNumKbdGroups; ++group) {
    const KeySym base = XkbKeycodeToKeysym(dpy, keycode, group, 0);
    if (base != NoSymbol && virtualKeyOf(base)) return group;
  }
  return -1;
}

// The US keys by their place: the rows of the main block by their XKB
// names (AE01 is the first key of the digit row), each key's keysym being
// its character.
struct KeyRow {
  const char* name;
  const char* keys;
};
constexpr KeyRow kUsRows[] = {
    {"AE", "1234567890-="}, {"AD", "qwertyuiop[]"}, {"AC", "asdfghjkl;'"}, {"AB", "zxcvbnm,./"}};

KeySym usKeyNamed(const char* name) {
  if (std::strncmp(name, "TLDE", XkbKeyNameLength) == 0) return XK_grave;
  if (std::strncmp(name, "BKSL", XkbKeyNameLength) == 0) return XK_backslash;
  if (name[2] < '0' || name[2] > '9' || name[3] < '0' || name[3] > '9') return 0;
  const size_t column = static_cast<size_t>((name[2] - '0') * 10 + (name[3] - '0'));
  for (const KeyRow& row : kUsRows) {
    if (std::strncmp(name, row.name, 2) == 0 && column >= 1 && column <= std::strlen(row.keys))
      return static_cast<KeySym>(row.keys[column - 1]);
  }
  return 0;
}

// The US keysym at the key's place; 0 when the server names no such key.
KeySym usKeyAt(Display* dpy, KeyCode keycode) {
  XkbDescPtr xkb = XkbGetMap(dpy, 0, XkbUseCoreKbd);
  if (!xkb) return 0;
  KeySym keysym = 0;
  if (XkbGetNames(dpy, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys &&
      keycode >= xkb->min_key_code && keycode <= xkb->max_key_code) {
    keysym = usKeyNamed(xkb->names->keys[keycode].name);
  }
  XkbFreeKeyboard(xkb, XkbAllComponentsMask, True);
  return keysym;
}

// The text of a US key as Xlib makes it: Shift gives a capital letter,
// Ctrl a letter's (or @ [ \ ] ^ _ space's) control character.
std::string usKeyText(KeySym keysym, unsigned int state) {
  char c = static_cast<char>(keysym);
  if ((state & ShiftMask) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if ((state & ControlMask) && ((c >= '@' && c < '\177') || c == ' ')) c &= 0x1F;
  return std::string(1, c);
}

}  // namespace

void useLatinMeaning(Display* dpy, const XKeyEvent& event, KeySym& keysym, std::string& text) {
  if (!event.keycode || !typesNonLatin1Character(keysym) || virtualKeyOf(keysym)) return;
  const bool shortcut = (event.state & (ControlMask | Mod1Mask)) != 0;
  const int group = latinGroup(dpy, static_cast<KeyCode>(event.keycode));
  if (group >= 0) {
    // The key read again as if that group were active: its level (Shift)
    // and Xlib's control characters come out as on that layout.
    XKeyEvent latin = event;
    latin.state = (event.state & ~(3u << 13)) | (static_cast<unsigned int>(group) << 13);
    char buffer[16] = {};
    KeySym latinKeysym = 0;
    const int length = XLookupString(&latin, buffer, sizeof buffer - 1, &latinKeysym, nullptr);
    if (!virtualKeyOf(latinKeysym))
      latinKeysym = XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(event.keycode), group, 0);
    keysym = latinKeysym;
    if (shortcut) text.assign(buffer, static_cast<size_t>(length > 0 ? length : 0));
    return;
  }
  const KeySym us = usKeyAt(dpy, static_cast<KeyCode>(event.keycode));
  if (!us) return;
  keysym = us;
  if (shortcut) text = usKeyText(us, event.state);
}

}  // namespace win32::display
