// On-the-spot composition over XIM. The input method's preedit callbacks
// run inside XFilterEvent, under the display mutex, on whichever thread
// reads the connection: they keep the composition of each top-level window
// here and route each step to the window's thread in turn with its keys, so
// committed text and the composition that led to it arrive in their order.
#include "preedit.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>

#include "event_routing.h"
#include "win32/imm.h"
#include "win32/user32.h"
#include "x_display.h"

namespace win32::display {
namespace {

struct Composition {
  std::wstring text;
  int caret = 0;
};

std::mutex g_mutex;
std::map<HWND, Composition> g_compositions;  // by top-level window

HWND topOf(XPointer clientData) { return reinterpret_cast<HWND>(clientData); }

// The input method's text in the locale's encoding (or wide already).
std::wstring wideOf(const XIMText* text) {
  std::wstring out;
  if (!text || text->length == 0) return out;
  if (text->encoding_is_wchar) {
    if (text->string.wide_char) out.assign(text->string.wide_char, text->length);
    return out;
  }
  const char* at = text->string.multi_byte;
  if (!at) return out;
  std::mbstate_t state{};
  const char* end = at + std::strlen(at);
  while (at < end) {
    wchar_t ch = 0;
    const size_t used = std::mbrtowc(&ch, at, static_cast<size_t>(end - at), &state);
    if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) {
      out.push_back(0xFFFD);  // not in the locale's encoding: shown, not lost
      state = std::mbstate_t{};
      ++at;
      continue;
    }
    if (used == 0) break;
    out.push_back(ch);
    at += used;
  }
  return out;
}

int clampCaret(int caret, const std::wstring& text) {
  return caret < 0 ? 0 : caret > static_cast<int>(text.size()) ? static_cast<int>(text.size()) : caret;
}

int preeditStart(XIC, XPointer clientData, XPointer) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_compositions[topOf(clientData)] = Composition{};
  }
  routeComposition(topOf(clientData), WM_IME_STARTCOMPOSITION, 0, 0);
  return -1;  // no limit on its length
}

void preeditDraw(XIC, XPointer clientData, XPointer callData) {
  const auto* draw = reinterpret_cast<const XIMPreeditDrawCallbackStruct*>(callData);
  if (!draw) return;
  WPARAM last = 0;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Composition& c = g_compositions[topOf(clientData)];
    const size_t size = c.text.size();
    const size_t first = draw->chg_first < 0 ? 0 : std::min(static_cast<size_t>(draw->chg_first), size);
    const size_t length = draw->chg_length < 0 ? 0 : std::min(static_cast<size_t>(draw->chg_length), size - first);
    // A text without characters changes only how they look: they stay.
    const bool attributesOnly = draw->text && draw->text->length > 0 && !draw->text->string.multi_byte;
    if (!attributesOnly) c.text.replace(first, length, wideOf(draw->text));
    c.caret = clampCaret(draw->caret, c.text);
    if (!c.text.empty()) last = static_cast<WPARAM>(c.text.back());
  }
  routeComposition(topOf(clientData), WM_IME_COMPOSITION, last, GCS_COMPSTR | GCS_CURSORPOS);
}

void preeditCaret(XIC, XPointer clientData, XPointer callData) {
  auto* move = reinterpret_cast<XIMPreeditCaretCallbackStruct*>(callData);
  if (!move) return;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Composition& c = g_compositions[topOf(clientData)];
    int caret = c.caret;
    switch (move->direction) {
      case XIMForwardChar: ++caret; break;
      case XIMBackwardChar: --caret; break;
      case XIMLineStart: caret = 0; break;
      case XIMLineEnd: caret = static_cast<int>(c.text.size()); break;
      case XIMAbsolutePosition: caret = move->position; break;
      default: break;  // words and lines of a one-line composition: kept
    }
    c.caret = clampCaret(caret, c.text);
    move->position = c.caret;
  }
  routeComposition(topOf(clientData), WM_IME_COMPOSITION, 0, GCS_CURSORPOS);
}

void preeditDone(XIC, XPointer clientData, XPointer) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_compositions.erase(topOf(clientData));
  }
  routeComposition(topOf(clientData), WM_IME_ENDCOMPOSITION, 0, 0);
}

}  // namespace

bool inputMethodOffersOnTheSpot(XIM im) {
  XIMStyles* styles = nullptr;
  if (!im || XGetIMValues(im, XNQueryInputStyle, &styles, nullptr) != nullptr || !styles) return false;
  bool offered = false;
  for (unsigned short i = 0; i < styles->count_styles; ++i)
    offered = offered || styles->supported_styles[i] == (XIMPreeditCallbacks | XIMStatusNothing);
  XFree(styles);
  return offered;
}

XIC createInputContext(XDisplay* x, ::Window xid, HWND hwnd) {
  if (!x->imOnTheSpot)
    return XCreateIC(x->im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, xid, XNFocusWindow, xid,
                     nullptr);
  const auto data = reinterpret_cast<XPointer>(hwnd);
  // Xlib copies the callback records. The start callback returns the
  // longest text it takes, so its record is the kind whose procedure does.
  XICCallback start{data, preeditStart};
  XIMCallback draw{data, reinterpret_cast<XIMProc>(preeditDraw)};
  XIMCallback caret{data, reinterpret_cast<XIMProc>(preeditCaret)};
  XIMCallback done{data, reinterpret_cast<XIMProc>(preeditDone)};
  XPoint spot{0, 0};
  XVaNestedList preedit =
      XVaCreateNestedList(0, XNPreeditStartCallback, &start, XNPreeditDrawCallback, &draw, XNPreeditCaretCallback,
                          &caret, XNPreeditDoneCallback, &done, XNSpotLocation, &spot, nullptr);
  XIC ic = XCreateIC(x->im, XNInputStyle, XIMPreeditCallbacks | XIMStatusNothing, XNClientWindow, xid, XNFocusWindow,
                     xid, XNPreeditAttributes, preedit, nullptr);
  XFree(preedit);
  if (ic) return ic;
  // An input method that listed the style and then refused it: it draws.
  return XCreateIC(x->im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, xid, XNFocusWindow, xid,
                   nullptr);
}

void forgetComposition(HWND top) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_compositions.erase(top);
}

bool compositionOf(HWND top, std::wstring* text, int* caret) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_compositions.find(top);
  if (it == g_compositions.end()) return false;
  if (text) *text = it->second.text;
  if (caret) *caret = it->second.caret;
  return true;
}

}  // namespace win32::display
