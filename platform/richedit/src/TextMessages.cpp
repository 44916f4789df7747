// The messages the host sends through TxSendMessage. Anything not handled
// here answers S_FALSE, so the host may act on it itself.
#include <algorithm>
#include <cstring>

#include "RtfText.h"
#include "TextServices.h"
#include "crt/utf8.h"
#include "win32/user32.h"

namespace richedit {
namespace {

constexpr UINT kAutoScrollTimer = 201;

// Through SHORT, so that a point left of or above the window, as a captured mouse reports it,
// stays negative: 0xFFFF is -1, not 65535.
int pointX(LPARAM l) { return static_cast<SHORT>(LOWORD(l)); }
int pointY(LPARAM l) { return static_cast<SHORT>(HIWORD(l)); }

}  // namespace

HRESULT TextServices::TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* plresult) {
  // A handler of our notification may release the host, and with it us.
  AddRef();
  LRESULT result = 0;
  const bool handled = handleMessage(msg, wparam, lparam, &result);
  // Written whether or not the message was handled; an unhandled one that set nothing gives 0.
  if (plresult) *plresult = result;
  // This may destroy the object, so only locals are used after it.
  Release();
  return handled ? S_OK : S_FALSE;
}

// The answer goes into *result, which the caller has set to 0, so cases without an answer leave
// it. False means not handled; the key, character and composition handlers decide that for
// themselves.
bool TextServices::handleMessage(UINT msg, WPARAM w, LPARAM l, LRESULT* result) {
  switch (msg) {
    case WM_SETTEXT: *result = onSetText(reinterpret_cast<const wchar_t*>(l)); return true;
    case WM_GETTEXT: *result = onGetText(w, reinterpret_cast<wchar_t*>(l)); return true;
    // Counts a break as two characters, to agree with what WM_GETTEXT copies.
    case WM_GETTEXTLENGTH: *result = text_.crLfLength(); return true;
    case EM_GETSEL: {
      // Both pointers are optional and receive full values. The packed result has 16 bits for each
      // end, so a position of 70000 shows there as 65535.
      const long start = selStart(), end = selEnd();
      if (w) *reinterpret_cast<DWORD*>(w) = static_cast<DWORD>(start);
      if (l) *reinterpret_cast<DWORD*>(l) = static_cast<DWORD>(end);
      *result = MAKELONG(std::min(start, 0xFFFFL), std::min(end, 0xFFFFL));
      return true;
    }
    case EM_SETSEL: *result = onSetSel(static_cast<LONG>(w), static_cast<LONG>(l)); return true;
    case EM_SCROLLCARET:
      scrollToCaret();
      updateScrollBars();
      return true;
    case EM_REPLACESEL: onReplaceSel(reinterpret_cast<const wchar_t*>(l), w != 0); return true;
    case EM_CANPASTE:
      *result = (w == 0 || w == CF_UNICODETEXT) && IsClipboardFormatAvailable(CF_UNICODETEXT);
      return true;
    case WM_CUT: cut(); return true;
    case WM_COPY: copy(); return true;
    case WM_PASTE: paste(); return true;
    case EM_SETEVENTMASK:
      *result = static_cast<LRESULT>(eventMask_);
      // Only after the old mask has been stored as the answer.
      eventMask_ = static_cast<DWORD>(l);
      return true;
    case EM_GETLANGOPTIONS: *result = langOptions_; return true;
    case EM_SETLANGOPTIONS:
      langOptions_ = l;
      *result = 1;
      return true;
    case EM_SETCHARFORMAT: *result = onSetCharFormat(w, reinterpret_cast<const CHARFORMATW*>(l)); return true;
    case EM_GETCHARFORMAT: *result = onGetCharFormat(w, reinterpret_cast<CHARFORMATW*>(l)); return true;
    case EM_SETPARAFORMAT: *result = onSetParaFormat(reinterpret_cast<const PARAFORMAT*>(l)); return true;
    case EM_EXLIMITTEXT:
      // Zero or a negative limit sets the default of 32767.
      maxLength_ = l > 0 ? static_cast<DWORD>(l) : 32767;
      *result = 1;
      return true;
    case EM_SETREADONLY:
      bits_ = w ? (bits_ | TXTBIT_READONLY) : (bits_ & ~TXTBIT_READONLY);
      *result = 1;
      return true;
    case EM_STREAMIN: *result = onStreamIn(w, reinterpret_cast<EDITSTREAM*>(l)); return true;
    case EM_STREAMOUT: *result = onStreamOut(w, reinterpret_cast<EDITSTREAM*>(l)); return true;
    case WM_SETFOCUS: onFocus(true); return true;
    case WM_KILLFOCUS: onFocus(false); return true;
    case WM_LBUTTONDOWN: onButtonDown(pointX(l), pointY(l), (w & MK_SHIFT) != 0); return true;
    case WM_LBUTTONUP: onButtonUp(); return true;
    case WM_LBUTTONDBLCLK: onDoubleClick(pointX(l), pointY(l)); return true;
    case WM_MOUSEMOVE: onMouseMove(pointX(l), pointY(l)); return true;
    case WM_KEYDOWN: return onKeyDown(static_cast<UINT>(w));
    case WM_CHAR:
    case WM_IME_CHAR: return onChar(static_cast<wchar_t>(w));
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION: return onComposition(msg, l);
    case WM_TIMER:
      // Another timer is left to the host, by way of S_FALSE.
      if (w != kAutoScrollTimer) return false;
      onAutoScrollTimer();
      return true;
    case WM_VSCROLL:
    case WM_HSCROLL: onScroll(msg == WM_VSCROLL, LOWORD(w), HIWORD(w)); return true;
    default: return false;
  }
}

LRESULT TextServices::onSetText(const wchar_t* text) {
  // A null pointer counts as empty text here. Breaks are normalised before a single-line control
  // cuts the value to its first line.
  std::wstring value = normaliseBreaks(text ? text : L"");
  if (!multiLine()) value = firstLineOf(value);
  // The program's text is taken whole, past the length limit too, and
  // starts a new history.
  replace(0, text_.length(), std::move(value), Origin::Program, false);
  return 1;
}

// `size` counts the terminating zero, the returned length does not. A break is one character in
// the store and two here: "ab", a break and "c" make 5 characters, of which a buffer of 5 receives
// the first 4 and the zero.
LRESULT TextServices::onGetText(WPARAM size, wchar_t* buffer) {
  if (!buffer || size == 0) return 0;
  const std::wstring text = text_.withCrLf();
  const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(size) - 1);
  std::wmemcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return static_cast<LRESULT>(n);
}

LRESULT TextServices::onSetSel(long start, long end) {
  const long length = text_.length();
  // A start of -1 drops the selection and leaves the caret where it is.
  if (start == -1) {
    select(caret_, caret_);
  } else if (start == 0 && (end == -1 || end == 0xFFFF)) {
    select(0, length);
  } else {
    // After any other start, -1 means up to the end of the text. 0xFFFF has its special meaning
    // only together with a start of 0, handled above.
    if (end == -1) end = length;
    select(start, end);
  }
  updateScrollBars();
  return 0;
}

void TextServices::onReplaceSel(const wchar_t* text, bool canUndo) {
  std::wstring value = normaliseBreaks(text ? text : L"");
  if (!multiLine()) value = firstLineOf(value);
  // What the limit leaves once the selection is gone: a limit of 10, a text of 8 and a selection
  // of 3 leave room for 5. It is negative when the text is already past the limit, as onSetText
  // allows; then nothing is inserted and the selection is only removed.
  const long room = static_cast<long>(maxLength_) - (text_.length() - (selEnd() - selStart()));
  if (static_cast<long>(value.size()) > room) value.resize(static_cast<size_t>(std::max(0L, room)));
  // If replace answers false, a call that asked for no undo still empties the history.
  if (!replace(selStart(), selEnd(), std::move(value), Origin::Program, canUndo) && !canUndo) undo_.clear();
}

LRESULT TextServices::onSetCharFormat(WPARAM scope, const CHARFORMATW* format) {
  // cbSize tells which structure the caller passed; anything shorter than CHARFORMATW is refused
  // before its fields are read.
  if (!format || format->cbSize < sizeof(CHARFORMATW)) return 0;
  if (richText() && (scope & (SCF_SELECTION | SCF_ALL))) {
    // Rich text: the format goes over the selection (or all the text) as
    // runs; plain text has one format, the default.
    CHARFORMAT2W wide{};
    // Copies no more than the caller's structure holds. What a plain CHARFORMATW lacks stays zero
    // from the initialisation, and cbSize is then set to that of the wide structure.
    std::memcpy(&wide, format, std::min<size_t>(format->cbSize, sizeof wide));
    wide.cbSize = sizeof wide;
    // SCF_ALL wins when both scopes are given.
    if (scope & SCF_ALL) {
      formatRange(0, text_.length(), wide);
    } else if (selStart() == selEnd()) {
      // An empty selection: the format the next text typed here takes.
      typingFormat_ =
          withFormat(typingFormatSet_ && typingFormatAt_ == caret_ ? typingFormat_ : runs_.typedAt(caret_), wide);
      // The pending format counts only while the caret is at this position; onGetCharFormat makes
      // the same comparison. A second call at the same caret builds on the first, so bold and then
      // italic gives both.
      typingFormatAt_ = caret_;
      typingFormatSet_ = true;
      undo_.closeRun();  // what is typed next is a step of its own
      updateCaret();
    } else {
      formatRange(selStart(), selEnd(), wide);
    }
    return 1;
  }
  const DWORD mask = format->dwMask;
  const DWORD effects = CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT;
  // The mask bits of these four effects have the same values as the effects, so one AND picks
  // those the caller names. With only bold in the mask, a set italic effect is ignored and the
  // current italic stays.
  const DWORD effectMask = mask & effects;
  charFormat_.dwEffects = (charFormat_.dwEffects & ~effectMask) | (format->dwEffects & effectMask);
  if (mask & CFM_COLOR) {
    charFormat_.crTextColor = format->crTextColor;
    // The automatic colour effect has no mask of its own here but goes with the colour's.
    charFormat_.dwEffects = (charFormat_.dwEffects & ~CFE_AUTOCOLOR) | (format->dwEffects & CFE_AUTOCOLOR);
  }
  if (mask & CFM_SIZE) charFormat_.yHeight = format->yHeight;
  if (mask & CFM_OFFSET) charFormat_.yOffset = format->yOffset;
  if (mask & CFM_CHARSET) charFormat_.bCharSet = format->bCharSet;
  if (mask & CFM_FACE) std::wmemcpy(charFormat_.szFaceName, format->szFaceName, LF_FACESIZE);
  // wWeight exists only in the longer structure, so the size is checked before the cast.
  if ((mask & CFM_WEIGHT) && format->cbSize >= sizeof(CHARFORMAT2W))
    charFormat_.wWeight = reinterpret_cast<const CHARFORMAT2W*>(format)->wWeight;
  // The mask gathers what has been set so far, and onGetCharFormat reports it.
  charFormat_.dwMask |= mask;
  applyLayoutFormat();
  return 1;
}

// The selection's format (SCF_SELECTION) with the mask of what is the same
// over all of it, or the default format; answers that mask.
LRESULT TextServices::onGetCharFormat(WPARAM scope, CHARFORMATW* format) {
  if (!format || format->cbSize < sizeof(CHARFORMATW)) return 0;
  CHARFORMAT2W answer = charFormat_;
  answer.dwMask = charFormat_.dwMask | kRunMask;
  if (richText() && (scope & SCF_SELECTION)) {
    // A format waiting at the caret is answered in place of the runs, so a caller that has just
    // set bold with nothing selected reads bold back.
    if (typingFormatSet_ && selStart() == selEnd() && caret_ == typingFormatAt_) {
      answer = effectiveFormat(typingFormat_, charFormat_);
      answer.dwMask = charFormat_.dwMask | kRunMask;
    } else {
      answer = runs_.query(selStart(), selEnd(), charFormat_);
    }
  }
  const UINT size = format->cbSize;
  answer.cbSize = size;
  // The caller's cbSize is kept and bounds the copy: a CHARFORMATW receives only the leading
  // fields, and bytes past a CHARFORMAT2W are left alone.
  std::memcpy(format, &answer, std::min<size_t>(size, sizeof answer));
  return static_cast<LRESULT>(answer.dwMask);
}

LRESULT TextServices::onSetParaFormat(const PARAFORMAT* format) {
  if (!format || format->cbSize < sizeof(PARAFORMAT)) return 0;
  // Alignment is the one field used. A value outside PFA_LEFT to PFA_CENTER is ignored, and an
  // unchanged one costs no new layout; the answer is 1 in both cases.
  if ((format->dwMask & PFM_ALIGNMENT) && format->wAlignment >= PFA_LEFT && format->wAlignment <= PFA_CENTER &&
      format->wAlignment != alignment_) {
    alignment_ = format->wAlignment;
    applyLayoutFormat();
  }
  return 1;
}

LRESULT TextServices::onStreamIn(WPARAM format, EDITSTREAM* stream) {
  // Needs a callback and at least one of the two formats; with both flags set, RTF is taken.
  if (!stream || !stream->pfnCallback || !(format & (SF_RTF | SF_TEXT))) return 0;
  std::string bytes;
  BYTE buffer[4096];
  for (;;) {
    LONG got = 0;
    // The whole stream is gathered before anything is replaced, so an error from the callback
    // leaves the text as it was. A call that delivers no bytes ends the stream.
    const DWORD error = stream->pfnCallback(stream->dwCookie, buffer, sizeof buffer, &got);
    if (error) {
      stream->dwError = error;
      return 0;
    }
    if (got <= 0) break;
    bytes.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
  }
  stream->dwError = 0;
  std::wstring text;
  std::vector<FormatRun> runs;
  if (format & SF_RTF) {
    // The face name is copied in as a whole array and may lack a terminating zero, so its length
    // is bounded by the array.
    RtfContent content =
        rtfToContent(bytes, std::wstring(charFormat_.szFaceName, wcsnlen(charFormat_.szFaceName, LF_FACESIZE)));
    text = std::move(content.text);
    runs = std::move(content.runs);
  } else if (!crt::Utf8ToWideStrict(bytes, text)) {
    // Reached only when the strict decoder refuses the bytes.
    text = crt::Utf8ToWide(bytes);
  }
  text = normaliseBreaks(text);
  if (!multiLine()) text = firstLineOf(text);
  // Taken now because the text is moved away below; it counts what is left after the breaks are
  // normalised and a single line is cut.
  const LRESULT count = static_cast<LRESULT>(text.size());
  // Read before the replacement, which may move the selection.
  const long start = (format & SFF_SELECTION) ? selStart() : 0;
  const bool recorded =
      (format & SFF_SELECTION) && replace(selStart(), selEnd(), std::move(text), Origin::Program, true);
  // Replacing the whole text asks for no undo, unlike the selection above. The two conditions
  // exclude each other, so the text is moved only once.
  if (!(format & SFF_SELECTION)) replace(0, text_.length(), std::move(text), Origin::Program, false);
  // Rich text keeps the document's runs over what it put in (as many
  // positions as went in: a single line keeps its first line's).
  if (richText() && !runs.empty()) {
    long kept = 0;
    std::vector<FormatRun> within;
    for (const FormatRun& r : runs) {
      // Runs are cut to the characters that went in: runs of 6 and 5 over a count of 8 are kept as
      // 6 and 2.
      const long take = std::min<long>(r.length, static_cast<long>(count) - kept);
      if (take <= 0) break;
      within.push_back(FormatRun{take, r.format});
      kept += take;
    }
    runs_.restore(start, within);
    // The undo step was recorded before the runs were in place, so they are handed to it
    // afterwards.
    if (recorded) undo_.setNewestInsertedRuns(runs_.slice(start, start + static_cast<long>(count)));
    formatsChanged();
  }
  return count;
}

LRESULT TextServices::onStreamOut(WPARAM format, EDITSTREAM* stream) {
  if (!stream || !stream->pfnCallback || !(format & (SF_RTF | SF_TEXT))) return 0;
  const std::wstring text = (format & SFF_SELECTION) ? text_.slice(selStart(), selEnd()) : text_.all();
  std::string bytes;
  if (format & SF_RTF) {
    // The runs are sliced over the same positions as the text, so that the two line up.
    const long from = (format & SFF_SELECTION) ? selStart() : 0;
    const std::vector<FormatRun> runs =
        richText() ? runs_.slice(from, from + static_cast<long>(text.size())) : std::vector<FormatRun>{};
    bytes = textToRtf(text, charFormat_.szFaceName, runs);
  } else {
    std::wstring crlf;
    for (wchar_t ch : text) {
      // The store's one-character break goes out as CR LF.
      if (ch == kBreak) crlf += L"\r\n";
      else crlf.push_back(ch);
    }
    bytes = crt::WideToUtf8(crlf);
  }
  size_t sent = 0;
  while (sent < bytes.size()) {
    LONG took = 0;
    // At most 4096 bytes a call: 10000 bytes are offered as 4096, 4096 and 1808. If the callback
    // takes fewer, the next call starts at the first byte not taken.
    const LONG chunk = static_cast<LONG>(std::min<size_t>(bytes.size() - sent, 4096));
    const DWORD error =
        stream->pfnCallback(stream->dwCookie, reinterpret_cast<LPBYTE>(bytes.data() + sent), chunk, &took);
    if (error) {
      stream->dwError = error;
      break;
    }
    // A callback that takes nothing without an error would otherwise keep this loop going for
    // ever.
    if (took <= 0) break;
    sent += static_cast<size_t>(took);
  }
  // The bytes the callback took, which after an error or an early stop is less than the whole.
  return static_cast<LRESULT>(sent);
}

bool TextServices::dropText(POINT screen, const std::wstring& dropped) {
  std::wstring value = normaliseBreaks(dropped);
  if (!multiLine()) value = firstLineOf(value);
  // The drop is an insertion and replaces no selection, so the whole text counts against the
  // limit. If nothing fits, the drop is refused below.
  const long room = static_cast<long>(maxLength_) - text_.length();
  if (static_cast<long>(value.size()) > room) value.resize(static_cast<size_t>(std::max(0L, room)));
  if (value.empty()) return false;
  host_->TxScreenToClient(&screen);
  const POINT origin = textOrigin();
  // The screen point has become a client point; taking off the text's origin, which moves with
  // scrolling, gives the text coordinates hit expects.
  const long at = layout_.hit(text_, screen.x - origin.x, screen.y - origin.y);
  // Keeps the drop from joining the undo step of what was typed before it.
  undo_.closeRun();
  // Measured before the value is moved into replace, for selecting the dropped text afterwards.
  const long length = static_cast<long>(value.size());
  if (!replace(at, at, std::move(value), Origin::User, true)) return false;
  select(at, at + length);
  return true;
}

void TextServices::onButtonDown(int x, int y, bool shift) {
  const POINT origin = textOrigin();
  // Found before the host is called for focus and capture, so it belongs to the view as it was
  // clicked.
  const long pos = layout_.hit(text_, x - origin.x, y - origin.y);
  if (!focused_) host_->TxSetFocus();
  host_->TxSetCapture(TRUE);
  // Mouse moves, timer ticks and the button's release act on the drag only while this is set.
  dragging_ = true;
  dragPoint_ = POINT{x, y};
  moveCaret(pos, shift);
  updateScrollBars();
}

void TextServices::onMouseMove(int x, int y) {
  if (!dragging_) return;
  dragPoint_ = POINT{x, y};
  const POINT origin = textOrigin();
  moveCaret(layout_.hit(text_, x - origin.x, y - origin.y), true);
  updateScrollBars();
  const RECT view = viewRect();
  const bool outside = !PtInRect(&view, dragPoint_);
  // autoScrolling_ makes the timer start once on leaving the view and stop once on coming back,
  // not at each mouse move.
  if (outside && !autoScrolling_) {
    autoScrolling_ = true;
    host_->TxSetTimer(kAutoScrollTimer, 50);
  } else if (!outside && autoScrolling_) {
    autoScrolling_ = false;
    host_->TxKillTimer(kAutoScrollTimer);
  }
}

void TextServices::onAutoScrollTimer() {
  // A tick that arrives after the drag has ended only stops the timer.
  if (!dragging_) {
    autoScrolling_ = false;
    host_->TxKillTimer(kAutoScrollTimer);
    return;
  }
  const RECT view = viewRect();
  const long step = layout_.lineHeight();
  // One line's height per tick, on both axes. Right and bottom belong to the outside, as in
  // PtInRect, so the edges that start the timer also scroll.
  long x = scrollX_, y = scrollY_;
  if (dragPoint_.y < view.top) y -= step;
  else if (dragPoint_.y >= view.bottom) y += step;
  if (dragPoint_.x < view.left) x -= step;
  else if (dragPoint_.x >= view.right) x += step;
  scrollTo(x, y);
  // Read after scrollTo, which shifts the origin. The resting pointer then lies over other text,
  // and the selection grows although no mouse message came.
  const POINT origin = textOrigin();
  moveCaret(layout_.hit(text_, dragPoint_.x - origin.x, dragPoint_.y - origin.y), true);
  updateScrollBars();
}

void TextServices::onButtonUp() {
  // A release without a press seen here must not give up a capture this control did not take.
  if (!dragging_) return;
  dragging_ = false;
  if (autoScrolling_) {
    autoScrolling_ = false;
    host_->TxKillTimer(kAutoScrollTimer);
  }
  host_->TxSetCapture(FALSE);
}

void TextServices::onDoubleClick(int x, int y) {
  const POINT origin = textOrigin();
  // The hit gives a position and wordAround the range about it. dragging_ is not set here, so the
  // double click itself starts no drag.
  const auto word = layout_.wordAround(text_, layout_.hit(text_, x - origin.x, y - origin.y));
  select(word.first, word.second);
  updateScrollBars();
}

}  // namespace richedit
