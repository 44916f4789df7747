/*
 * Connects a windowless text field to its ITextHost: it reads the host's settings, turns them into
 * a layout format, draws the laid-out text on the host's DC, and reports caret, scroll bars and
 * dirty areas back. Settings are cached in members, and applyLayoutFormat builds the layout from
 * them, so the read methods must run before it. Drawing, scrolling and caret placement share the
 * view rectangle and the scroll offsets, which together map layout coordinates to client
 * coordinates. Selection changes go through select, which repaints, scrolls to the caret and then
 * places it.
 */
#include "TextServices.h"

#include <algorithm>
#include <cstring>

#include "TextUnits.h"
#include "gdi/GdiCairo.h"
#include "win32/user32.h"
#include "win32/windowing.h"

const IID IID_ITextServices = {0x8D33F740, 0xCF58, 0x11CE, {0xA8, 0x9D, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5}};
const IID IID_ITextHost = {0xC5BDD8D0, 0xD26E, 0x11CE, {0xA8, 0x9E, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5}};

// The out pointer is cleared before the other arguments are checked, so a refused call leaves null
// there. The new object starts with a reference count of one, which belongs to the caller; an
// AddRef here would leak it. Aggregation is refused.
HRESULT CreateTextServices(IUnknown* punkOuter, ITextHost* pITextHost, IUnknown** ppUnk) {
  if (!ppUnk) return E_POINTER;
  *ppUnk = nullptr;
  if (punkOuter) return E_NOTIMPL;
  if (!pITextHost) return E_INVALIDARG;
  *ppUnk = new richedit::TextServices(pITextHost);
  return S_OK;
}

namespace richedit {

// The host pointer is stored without taking a reference, so the host must outlive this object.
// applyLayoutFormat comes last because it uses what the three reads fetched. It also calls back
// into the host to repaint and set scroll bars, so the host must be able to take calls while the
// object is still being created.
TextServices::TextServices(ITextHost* host) : host_(host) {
  charFormat_.cbSize = sizeof charFormat_;
  readProperties();
  readCharFormat();
  readView();
  applyLayoutFormat();
}

TextServices::~TextServices() {
  if (font_) pango_font_description_free(font_);
}

HRESULT TextServices::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ITextServices) {
    *out = static_cast<ITextServices*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG TextServices::AddRef() { return ++refs_; }

ULONG TextServices::Release() {
  // The count is kept in a local because refs_ no longer exists once the object is deleted.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// --- What the host says

void TextServices::readProperties() {
  // A failed query for the bits leaves the former ones in place, while the values below fall back
  // to defaults: a length that fails or is zero becomes 32767, and a missing password character
  // becomes an asterisk.
  DWORD bits = 0;
  if (SUCCEEDED(host_->TxGetPropertyBits(0xFFFFFFFF, &bits))) bits_ = bits;
  DWORD length = 0;
  maxLength_ = SUCCEEDED(host_->TxGetMaxLength(&length)) && length > 0 ? length : 32767;
  DWORD bars = 0;
  scrollBars_ = SUCCEEDED(host_->TxGetScrollBars(&bars)) ? bars : 0;
  WCHAR ch = 0;
  passwordChar_ = SUCCEEDED(host_->TxGetPasswordChar(&ch)) && ch ? ch : L'*';
  const PARAFORMAT* para = nullptr;
  // The alignment is taken only if the host marks it valid and it lies in 1 to 3; otherwise the
  // previous one stays.
  if (SUCCEEDED(host_->TxGetParaFormat(&para)) && para && (para->dwMask & PFM_ALIGNMENT) && para->wAlignment >= 1 &&
      para->wAlignment <= 3)
    alignment_ = para->wAlignment;
}

// Starts from a zeroed format with automatic colour, so a host without a format still gives a
// usable one and no field survives from an earlier read.
void TextServices::readCharFormat() {
  const CHARFORMATW* format = nullptr;
  std::memset(&charFormat_, 0, sizeof charFormat_);
  charFormat_.cbSize = sizeof charFormat_;
  charFormat_.dwEffects = CFE_AUTOCOLOR;
  if (SUCCEEDED(host_->TxGetCharFormat(&format)) && format) {
    // The host may hand over the short CHARFORMATW or a longer structure. The copy is at least the
    // short size and at most the size of charFormat_, so a short format leaves the extra fields
    // zero and an oversized one cannot run past the member.
    const size_t size = std::min<size_t>(format->cbSize >= sizeof(CHARFORMATW) ? format->cbSize : sizeof(CHARFORMATW),
                                         sizeof charFormat_);
    std::memcpy(&charFormat_, format, size);
    // The copy brought the host's size with it; the member's own size is put back.
    charFormat_.cbSize = sizeof charFormat_;
  }
}

// The view inset arrives in HIMETRIC units and is kept in pixels, the unit of the client
// rectangle. If either query fails, the last known value remains.
void TextServices::readView() {
  RECT rc{};
  if (SUCCEEDED(host_->TxGetClientRect(&rc))) client_ = rc;
  RECT inset{};
  if (SUCCEEDED(host_->TxGetViewInset(&inset))) {
    insetPx_ = RECT{hiMetricToPixels(inset.left), hiMetricToPixels(inset.top), hiMetricToPixels(inset.right),
                    hiMetricToPixels(inset.bottom)};
  }
}

// Rebuilds the layout from the cached settings and brings scrolling, repainting, scroll bars and
// caret into line with it. Call it after changing anything the format is made from.
void TextServices::applyLayoutFormat() {
  if (font_) pango_font_description_free(font_);
  font_ = fontOfCharFormat(charFormat_);
  LayoutFormat format;
  format.font = font_;
  format.underline = (charFormat_.dwMask & CFM_UNDERLINE) && (charFormat_.dwEffects & CFE_UNDERLINE);
  format.strikeOut = (charFormat_.dwMask & CFM_STRIKEOUT) && (charFormat_.dwEffects & CFE_STRIKEOUT);
  format.alignment = alignment_;
  const RECT view = viewRect();
  format.viewWidth = std::max<LONG>(0, view.right - view.left);
  // A wrapWidth of -1 means lines are not broken. With a view from 10 to 210, a multi-line field
  // with word wrap gets 200; without either bit, or with an empty view, it gets -1. The scrolling
  // code tests the sign to tell whether sideways scrolling exists.
  format.wrapWidth = multiLine() && has(TXTBIT_WORDWRAP) && format.viewWidth > 0 ? format.viewWidth : -1;
  format.passwordChar = has(TXTBIT_USEPASSWORD) ? passwordChar_ : 0;
  // The layout receives pointers to members of this object, not copies, so it sees later changes
  // to the runs, but has to be told to lay out again.
  if (richText()) {
    format.runs = &runs_;
    format.base = &charFormat_;
  }
  layout_.setFormat(format, text_);
  // The old offsets belonged to the previous layout. Scrolling restarts at the origin and then
  // moves only as far as the caret requires.
  scrollX_ = scrollY_ = 0;
  scrollToCaret();
  // scrollTo repaints only when an offset changes, so the new layout needs its own repaint.
  invalidateAll();
  updateScrollBars();
  // The caret is created with a fixed height, which a new font may have changed; clearing
  // caretMade_ makes updateCaret create it again.
  if (focused_) {
    caretMade_ = false;
    updateCaret();
  }
}

HRESULT TextServices::OnTxPropertyBitsChange(DWORD dwMask, DWORD dwBits) {
  const DWORD before = bits_;
  // Only bits named in the mask are replaced. With bits 1010, mask 0110 and new bits 0100, 1000 is
  // kept and 0100 added, giving 1100.
  bits_ = (bits_ & ~dwMask) | (dwBits & dwMask);
  const LayoutFormat old = layout_.format();
  bool relayout = ((before ^ bits_) & (TXTBIT_MULTILINE | TXTBIT_WORDWRAP | TXTBIT_USEPASSWORD)) != 0;
  if (dwMask & TXTBIT_MAXLENGTHCHANGE) {
    DWORD length = 0;
    maxLength_ = SUCCEEDED(host_->TxGetMaxLength(&length)) && length > 0 ? length : 32767;
  }
  if (dwMask & TXTBIT_SCROLLBARCHANGE) {
    DWORD bars = 0;
    scrollBars_ = SUCCEEDED(host_->TxGetScrollBars(&bars)) ? bars : 0;
    // Real ranges, positions and show flags are never negative, so -1 differs from all of them and
    // makes updateScrollBars send everything again for the bars now in use.
    sentVMax_ = sentVPos_ = sentHMax_ = sentHPos_ = -1;
    sentVShow_ = sentHShow_ = -1;
    updateScrollBars();
  }
  if (dwMask & TXTBIT_USEPASSWORD) {
    WCHAR ch = 0;
    const wchar_t before = passwordChar_;
    passwordChar_ = SUCCEEDED(host_->TxGetPasswordChar(&ch)) && ch ? ch : L'*';
    // A different password character changes the layout only while the text is masked.
    relayout = relayout || (has(TXTBIT_USEPASSWORD) && before != passwordChar_);
  }
  if (dwMask & TXTBIT_CHARFORMATCHANGE) {
    readCharFormat();
    relayout = true;
  }
  if (dwMask & TXTBIT_PARAFORMATCHANGE) {
    const WORD before = alignment_;
    readProperties();
    relayout = relayout || before != alignment_;
  }
  if (dwMask & (TXTBIT_CLIENTRECTCHANGE | TXTBIT_EXTENTCHANGE | TXTBIT_VIEWINSETCHANGE)) {
    readView();
    const RECT view = viewRect();
    const int width = std::max<LONG>(0, view.right - view.left);
    // Only a width that lines are broken by costs a new layout; unwrapped
    // lines keep theirs and are placed in the new width (right to left or
    // aligned, a line stands against its far edge or in its middle).
    const bool wraps = multiLine() && has(TXTBIT_WORDWRAP);
    if (width != old.viewWidth && wraps) relayout = true;
    else if (width != old.viewWidth) layout_.setViewWidth(width);
    // When a new layout is pending, applyLayoutFormat below does these steps itself, and doing
    // them here would measure the outdated layout.
    if (!relayout) {
      scrollToCaret();
      invalidateAll();
      updateScrollBars();
      updateCaret();
    }
  }
  if (relayout) applyLayoutFormat();
  else if ((before ^ bits_) & TXTBIT_HIDESELECTION) invalidateAll();
  return S_OK;
}

// --- Activation

HRESULT TextServices::OnTxInPlaceActivate(LPCRECT prcClient) {
  // A null or unchanged rectangle costs nothing; a new one lays the text out again.
  if (prcClient && !EqualRect(prcClient, &client_)) {
    client_ = *prcClient;
    applyLayoutFormat();
  }
  return S_OK;
}

HRESULT TextServices::OnTxInPlaceDeactivate() { return S_OK; }

// Focus, not UI activation, decides the caret and the selection's
// visibility: the host sends WM_SETFOCUS and WM_KILLFOCUS beside these.
HRESULT TextServices::OnTxUIActivate() { return S_OK; }

HRESULT TextServices::OnTxUIDeactivate() { return S_OK; }

// --- Drawing

RECT TextServices::viewRect() const {
  // Insets larger than the client area give a right edge left of the left edge, so code that needs
  // a width or height of at least zero must clamp it.
  return RECT{client_.left + insetPx_.left, client_.top + insetPx_.top, client_.right - insetPx_.right,
              client_.bottom - insetPx_.bottom};
}

// The client position of the layout's point (0, 0). With the view's top at 2 and scrollY_ at 50 it
// is -48, so a line at 60 in the layout appears at 12.
POINT TextServices::textOrigin() const {
  const RECT view = viewRect();
  return POINT{static_cast<LONG>(view.left - scrollX_), static_cast<LONG>(view.top - scrollY_)};
}

bool TextServices::selectionShown() const { return focused_ || !has(TXTBIT_HIDESELECTION); }

HRESULT TextServices::TxDraw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC hdcDraw, HDC, LPCRECTL lprcBounds, LPCRECTL,
                             LPRECT lprcUpdate, BOOL(CALLBACK*)(DWORD), DWORD, LONG) {
  if (!hdcDraw) return E_INVALIDARG;
  cairo_surface_t* surface = GdiSurfaceOfDC(hdcDraw);
  if (!surface) return E_FAIL;
  // The bounds given for drawing become the client rectangle. This must precede the clip, which is
  // computed from it.
  if (lprcBounds) {
    const RECT bounds{lprcBounds->left, lprcBounds->top, lprcBounds->right, lprcBounds->bottom};
    if (!EqualRect(&bounds, &client_)) {
      client_ = bounds;
      applyLayoutFormat();
    }
  }
  RECT clip = viewRect();
  RECT box{};
  // A zero result from GetClipBox is an error, and the clip then stays the whole view. An empty
  // intersection means there is nothing to paint, which counts as success.
  if (GetClipBox(hdcDraw, &box) != 0 && !IntersectRect(&clip, &clip, &box)) return S_OK;
  if (lprcUpdate && !IntersectRect(&clip, &clip, lprcUpdate)) return S_OK;
  POINT org{};
  GetViewportOrgEx(hdcDraw, &org);
  cairo_t* cr = cairo_create(surface);
  // The cairo surface is addressed from its own corner, so the DC's viewport origin is applied
  // first; the clip and text can then use client coordinates.
  cairo_translate(cr, org.x, org.y);
  cairo_rectangle(cr, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
  cairo_clip(cr);
  TextLayout::Colors colors;
  const bool autoColor = !(charFormat_.dwMask & CFM_COLOR) || (charFormat_.dwEffects & CFE_AUTOCOLOR);
  colorToRgba(autoColor ? host_->TxGetSysColor(COLOR_WINDOWTEXT) : charFormat_.crTextColor, colors.text);
  colorToRgba(host_->TxGetSysColor(COLOR_HIGHLIGHT), colors.highlight);
  colorToRgba(host_->TxGetSysColor(COLOR_HIGHLIGHTTEXT), colors.highlightText);
  const POINT origin = textOrigin();
  const bool showSel = selectionShown() && selStart() < selEnd();
  // Subtracting the origin turns the clip into layout coordinates: a clip top of 2 with an origin
  // of -48 gives 50. An empty range, 0 to 0, stands for no visible selection.
  layout_.draw(cr, text_, origin.x, origin.y, clip.left - origin.x, clip.top - origin.y, clip.right - origin.x,
               clip.bottom - origin.y, showSel ? selStart() : 0, showSel ? selEnd() : 0, colors);
  cairo_destroy(cr);
  return S_OK;
}

HRESULT TextServices::OnTxSetCursor(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC, LPCRECT lprcClient, INT x, INT y) {
  const RECT area = lprcClient ? *lprcClient : client_;
  const POINT pt{x, y};
  if (PtInRect(&area, pt)) host_->TxSetCursor(LoadCursorW(nullptr, IDC_IBEAM), TRUE);
  return S_OK;
}

// --- Scrolling

HRESULT TextServices::TxGetHScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) {
  const RECT view = viewRect();
  const long page = std::max<long>(0, view.right - view.left);
  // Wrapped text is treated as exactly one page wide, which disables the bar. Otherwise one pixel
  // is added for the caret after the longest line: a maxWidth of 300 gives a width of 301 and a
  // maximum of 300.
  const long width = layout_.format().wrapWidth > 0 ? page : layout_.maxWidth() + 1;
  if (plMin) *plMin = 0;
  if (plMax) *plMax = static_cast<LONG>(std::max(0L, width - 1));
  if (plPos) *plPos = static_cast<LONG>(scrollX_);
  if (plPage) *plPage = static_cast<LONG>(page);
  if (pfEnabled) *pfEnabled = width > page;
  return S_OK;
}

HRESULT TextServices::TxGetVScroll(LONG* plMin, LONG* plMax, LONG* plPos, LONG* plPage, BOOL* pfEnabled) {
  const RECT view = viewRect();
  const long page = std::max<long>(0, view.bottom - view.top);
  const long height = layout_.totalHeight();
  if (plMin) *plMin = 0;
  // The range is inclusive, so a height of 500 gives a maximum of 499. With a page of 100, the
  // furthest position scrollTo accepts is 400.
  if (plMax) *plMax = static_cast<LONG>(std::max(0L, height - 1));
  if (plPos) *plPos = static_cast<LONG>(scrollY_);
  if (plPage) *plPage = static_cast<LONG>(page);
  if (pfEnabled) *pfEnabled = height > page;
  return S_OK;
}

// Tells the host only about bars its style asks for, and only values that differ from those last
// sent. Wrapped text skips the horizontal bar altogether.
void TextServices::updateScrollBars() {
  const RECT view = viewRect();
  if (scrollBars_ & WS_VSCROLL) {
    const long height = layout_.totalHeight();
    const long vmax = std::max(0L, height - 1);
    const int show = height > view.bottom - view.top ? 1 : 0;
    if (show != sentVShow_) host_->TxShowScrollBar(SB_VERT, show);
    if (vmax != sentVMax_) host_->TxSetScrollRange(SB_VERT, 0, static_cast<INT>(vmax), TRUE);
    if (scrollY_ != sentVPos_) host_->TxSetScrollPos(SB_VERT, static_cast<INT>(scrollY_), TRUE);
    sentVShow_ = show;
    sentVMax_ = vmax;
    sentVPos_ = scrollY_;
  }
  if ((scrollBars_ & WS_HSCROLL) && layout_.format().wrapWidth <= 0) {
    const long width = layout_.maxWidth() + 1;
    const long hmax = std::max(0L, width - 1);
    const int show = width > view.right - view.left ? 1 : 0;
    if (show != sentHShow_) host_->TxShowScrollBar(SB_HORZ, show);
    if (hmax != sentHMax_) host_->TxSetScrollRange(SB_HORZ, 0, static_cast<INT>(hmax), TRUE);
    if (scrollX_ != sentHPos_) host_->TxSetScrollPos(SB_HORZ, static_cast<INT>(scrollX_), TRUE);
    sentHShow_ = show;
    sentHMax_ = hmax;
    sentHPos_ = scrollX_;
  }
}

void TextServices::scrollTo(long x, long y) {
  const RECT view = viewRect();
  const long viewW = std::max<long>(1, view.right - view.left);
  const long viewH = std::max<long>(1, view.bottom - view.top);
  // Stops at the last full view: with a height of 500 and a view of 100, a request for 450 becomes
  // 400. Text shorter than the view stays at 0.
  y = std::clamp(y, 0L, std::max(0L, layout_.totalHeight() - viewH));
  if (layout_.format().wrapWidth > 0) x = 0;
  else if (x > 0) x = std::clamp(x, 0L, std::max(0L, static_cast<long>(layout_.maxWidth()) + 1 - viewW));
  if (x < 0) x = 0;
  // Nothing is repainted and the caret is not moved when the clamped position is the current one,
  // so callers needing either must do it themselves.
  if (x == scrollX_ && y == scrollY_) return;
  scrollX_ = x;
  scrollY_ = y;
  invalidateAll();
  updateCaret();
}

void TextServices::scrollToCaret() {
  const RECT view = viewRect();
  const long viewW = view.right - view.left;
  const long viewH = view.bottom - view.top;
  long x = scrollX_, y = scrollY_;
  // Finds the smallest move that shows the caret, measured from the current offsets each time.
  // With scrollY_ at 0, a view height of 100 and a caret at 130 that is 20 high, y becomes 50.
  auto follow = [&] {
    const CaretBox box = caretBox();
    x = scrollX_;
    y = scrollY_;
    if (box.x < x) x = box.x;
    else if (box.x + 1 > x + viewW) x = box.x + 1 - viewW;
    if (box.y < y) y = box.y;
    else if (box.y + box.height > y + viewH) y = box.y + box.height - viewH;
  };
  follow();
  // The rows the view will show are settled first (a long paragraph's
  // lines past an edit), which may move the caret's line: it is followed
  // again.
  layout_.settleRows(text_, y, y + viewH);
  follow();
  scrollTo(x, y);
}

void TextServices::onScroll(bool vertical, WORD code, WORD thumb) {
  const RECT view = viewRect();
  const long page = vertical ? view.bottom - view.top : view.right - view.left;
  const long line = vertical ? layout_.lineHeight() : std::max(1, layout_.lineHeight());
  long pos = vertical ? scrollY_ : scrollX_;
  // The horizontal scroll codes have the same values as the vertical ones, so these cases serve
  // both directions. Positions may overshoot here because scrollTo clamps them; other codes, such
  // as the end of a scroll, change nothing.
  switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= std::max(1L, page); break;
    case SB_PAGEDOWN: pos += std::max(1L, page); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = thumb; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = vertical ? layout_.totalHeight() : layout_.maxWidth(); break;
    default: return;
  }
  if (vertical) scrollTo(scrollX_, pos);
  else scrollTo(pos, scrollY_);
  // scrollTo moves the text without telling the host where the bars now stand.
  updateScrollBars();
}

// --- Caret and repainting

void TextServices::updateCaret() {
  if (!focused_) return;
  const RECT view = viewRect();
  // Settling the visible rows can move the caret's line, so it must come before the caret is
  // measured.
  layout_.settleRows(text_, scrollY_, scrollY_ + view.bottom - view.top);
  const CaretBox box = caretBox();
  if (!caretMade_) {
    host_->TxCreateCaret(nullptr, 1, box.height);
    caretMade_ = true;
  }
  const POINT origin = textOrigin();
  // The host moves the system caret, and with it the input method's spot.
  host_->TxSetCaretPos(origin.x + box.x, origin.y + box.y);
  // A non-empty selection hides the caret.
  host_->TxShowCaret(selStart() == selEnd());
}

void TextServices::invalidateAll() { host_->TxInvalidateRect(nullptr, FALSE); }

// Repaints a strip across the full client width, from the top of the first paragraph to the end of
// the last, or to the bottom of the client with toBottom, in which case the last index is not
// used. Positions depend on the current scroll offsets.
void TextServices::invalidateParagraphs(size_t first, size_t last, bool toBottom) {
  const POINT origin = textOrigin();
  RECT rc{client_.left, static_cast<LONG>(origin.y + layout_.paragraphTop(first)), client_.right, client_.bottom};
  if (!toBottom) rc.bottom = static_cast<LONG>(origin.y + layout_.paragraphTop(last) + layout_.paragraphHeight(last));
  if (!IntersectRect(&rc, &rc, &client_)) return;
  host_->TxInvalidateRect(&rc, FALSE);
}

// Expects the anchor and caret to hold the new selection already, with the old range passed in. An
// empty range is left out of the union: going from a caret at 100 to a selection of 3 to 9
// repaints only the paragraphs of 3 to 9, not everything up to 100.
void TextServices::invalidateSelection(long oldStart, long oldEnd) {
  if (!selectionShown()) return;
  const long newStart = selStart(), newEnd = selEnd();
  if (oldStart == oldEnd && newStart == newEnd) return;
  if (oldStart == newStart && oldEnd == newEnd) return;
  long from = 0, to = 0;
  if (oldStart == oldEnd) {
    from = newStart;
    to = newEnd;
  } else if (newStart == newEnd) {
    from = oldStart;
    to = oldEnd;
  } else {
    from = std::min(oldStart, newStart);
    to = std::max(oldEnd, newEnd);
  }
  invalidateParagraphs(text_.paragraphAt(from), text_.paragraphAt(to), false);
}

void TextServices::select(long anchor, long caret, bool keepGoalX) {
  const long length = text_.length();
  // The old range has to be read before the anchor and caret are overwritten, as it is derived
  // from them.
  const long oldStart = selStart(), oldEnd = selEnd();
  anchor_ = std::clamp(anchor, 0L, length);
  caret_ = std::clamp(caret, 0L, length);
  // The typing format survives only while both ends of the selection stay at the position it was
  // set for.
  if (anchor_ != typingFormatAt_ || caret_ != typingFormatAt_) dropTypingFormat();
  if (!keepGoalX) goalX_ = -1;
  undo_.closeRun();
  // Runs before scrolling, while the offsets still match what is on screen.
  invalidateSelection(oldStart, oldEnd);
  scrollToCaret();
  // scrollToCaret places the caret only if the view moved, so it is placed here for the other
  // case.
  updateCaret();
}

void TextServices::moveCaret(long pos, bool extend, bool keepGoalX) { select(extend ? anchor_ : pos, pos, keepGoalX); }

void TextServices::onFocus(bool focused) {
  if (focused_ == focused) return;
  // Set before updateCaret, which does nothing while the field is unfocused.
  focused_ = focused;
  if (focused) {
    caretMade_ = false;
    updateCaret();
  } else {
    // The input method's context loses its focus with the field: what it
    // was composing is gone.
    endComposition();
    host_->TxShowCaret(FALSE);
    caretMade_ = false;
    if (dragging_) onButtonUp();
  }
  // Focus changes the look of a selection only if the host wants it hidden when unfocused.
  // invalidateSelection would not serve here, since it returns early when the range is unchanged.
  if (selStart() != selEnd() && has(TXTBIT_HIDESELECTION))
    invalidateParagraphs(text_.paragraphAt(selStart()), text_.paragraphAt(selEnd()), false);
}

// --- Methods no caller uses

HRESULT TextServices::TxQueryHitPoint(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC, LPCRECT, INT, INT, DWORD*) {
  return E_NOTIMPL;
}
HRESULT TextServices::TxGetText(BSTR*) { return E_NOTIMPL; }
HRESULT TextServices::TxSetText(LPCWSTR) { return E_NOTIMPL; }
HRESULT TextServices::TxGetCurTargetX(LONG*) { return E_NOTIMPL; }
HRESULT TextServices::TxGetBaseLinePos(LONG*) { return E_NOTIMPL; }
HRESULT TextServices::TxGetNaturalSize(DWORD, HDC, HDC, DVTARGETDEVICE*, DWORD, const SIZEL*, LONG*, LONG*) {
  return E_NOTIMPL;
}
// The drop target is a member of this object, handed out with a reference added for the caller.
HRESULT TextServices::TxGetDropTarget(IDropTarget** out) {
  if (!out) return E_INVALIDARG;
  *out = &dropTarget_;
  dropTarget_.AddRef();
  return S_OK;
}
HRESULT TextServices::TxGetCachedSize(DWORD*, DWORD*) { return E_NOTIMPL; }

}  // namespace richedit
