// A line of a hundred thousand characters through the engine's messages:
// typing and deleting where its pieces meet, the caret keys across them,
// a click on the caret's own spot, and undo, give the same text and
// places as on a short line.
#include <cairo.h>

#include <algorithm>
#include <string>

#include "EngineFixture.h"
#include "gdi/GdiCairo.h"

namespace {

// Where two texts first differ, so a failure does not print a hundred
// thousand characters.
long FirstDifference(const std::wstring& a, const std::wstring& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k)
    if (a[k] != b[k]) return static_cast<long>(k);
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

std::wstring Letters(size_t length) {
  const std::wstring unit = L"abcdefghijklmnopqrstuvwxyz录音0123456789";
  std::wstring out;
  while (out.size() < length) out += unit;
  out.resize(length);
  return out;
}

TEST_F(EngineFixture, LineOfAHundredThousandLettersEditsStepsAndUndoesAcrossPieces) {
  host.client = RECT{0, 0, 400, 100};
  host.maxLength = 200000;
  Start(TXTBIT_HIDESELECTION);
  std::wstring text = Letters(100000);
  SetText(text);
  Send(WM_SETFOCUS);
  // Typing a stretch longer than a piece in the middle, then deleting part
  // of it and of the text before it with the keys.
  SetSel(50000, 50000);
  const std::wstring typed = Letters(700).substr(3);
  Type(typed);
  text.insert(50000, typed);
  ASSERT_EQ(FirstDifference(Text(), text), -1);
  // The run of typing, over several pieces, is undone and redone whole.
  Key('Z', {VK_CONTROL});
  ASSERT_EQ(FirstDifference(Text(), Letters(100000)), -1);
  Key('Y', {VK_CONTROL});
  ASSERT_EQ(FirstDifference(Text(), text), -1);
  for (int k = 0; k < 400; ++k) Key(VK_BACK);
  text.erase(50000 + typed.size() - 400, 400);
  ASSERT_EQ(FirstDifference(Text(), text), -1);
  SetSel(49000, 49000);
  for (int k = 0; k < 300; ++k) Key(VK_DELETE);
  text.erase(49000, 300);
  ASSERT_EQ(FirstDifference(Text(), text), -1);
  // Each caret step moves by one letter, and a click where the caret
  // stands finds the same place, across every piece the steps pass.
  SetSel(48000, 48000);
  for (long pos = 48000; pos < 49600; ++pos) {
    ASSERT_EQ(Sel(), std::make_pair(pos, pos));
    if (pos % 50 == 0) {
      const POINT caret = host.caretPos;
      Send(WM_LBUTTONDOWN, 0, Point(caret.x, caret.y + 2));
      Send(WM_LBUTTONUP, 0, Point(caret.x, caret.y + 2));
      ASSERT_EQ(Sel(), std::make_pair(pos, pos)) << "click at " << caret.x;
    }
    Key(VK_RIGHT);
  }
  Key(VK_END);
  EXPECT_EQ(Sel().first, static_cast<long>(text.size()));
  Key(VK_HOME);
  EXPECT_EQ(Sel().first, 0);
}

// Wrapped, a long paragraph of words: Down keeps the caret's column from
// line to line through the pieces, and End stops at each line's end.
TEST_F(EngineFixture, WrappedLongParagraphMovesLineByLineThroughPieces) {
  host.client = RECT{0, 0, 300, 200};
  host.maxLength = 200000;
  Start(TXTBIT_HIDESELECTION | TXTBIT_MULTILINE | TXTBIT_WORDWRAP);
  std::wstring text;
  while (text.size() < 20000) text += L"The quick brown fox jumps over the lazy dog. ";
  SetText(text);
  Send(WM_SETFOCUS);
  SetSel(0, 0);
  int lines = 0;
  long lastStart = -1;
  for (; lines < 120; ++lines) {
    const long start = Sel().first;
    ASSERT_GT(start, lastStart) << "line " << lines;
    lastStart = start;
    Key(VK_END);
    const long end = Sel().first;
    ASSERT_GT(end, start);
    // A line ends before the space where it wraps.
    ASSERT_EQ(text[static_cast<size_t>(end)], L' ') << "line " << lines;
    Key(VK_HOME);
    ASSERT_EQ(Sel().first, start);
    Key(VK_DOWN);
  }
  EXPECT_GT(lastStart, 4000);  // well past the first pieces
}

// Wrapped, keys typed in the middle of a long paragraph whose lines never
// meet the old ones again (equal words, each line as many), then a jump
// far down by Ctrl+End, by the scroll bar and by a click there: the caret
// lands where asked, a click on its own spot finds it again, Home and End
// stop at the ends of the line it stands on, and those lines are the ones
// drawn there before the keys, a word further on. Scrolled back up and
// down again, every line is that of a copy of the text laid out whole.
TEST_F(EngineFixture, WrappedLongParagraphJumpsFarPastAnEditToTheLinesAsDrawn) {
  host.client = RECT{0, 0, 300, 200};
  host.maxLength = 200000;
  Start(TXTBIT_HIDESELECTION | TXTBIT_MULTILINE | TXTBIT_WORDWRAP);
  std::wstring text;
  while (text.size() < 100000) text += L"word ";
  SetText(text);
  Send(WM_SETFOCUS);
  const long length = static_cast<long>(text.size());
  // Where a click on the caret's own spot lands, and the line it is on
  // (Home, End), leaving the caret where it was.
  struct Place {
    long pos, home, end;
    POINT caret;
  };
  auto place = [&]() {
    Place p{Sel().first, 0, 0, host.caretPos};
    Send(WM_LBUTTONDOWN, 0, Point(p.caret.x, p.caret.y + 2));
    Send(WM_LBUTTONUP, 0, Point(p.caret.x, p.caret.y + 2));
    EXPECT_EQ(Sel().first, p.pos) << "a click on the caret at " << p.caret.x << "," << p.caret.y;
    Key(VK_HOME);
    p.home = Sel().first;
    EXPECT_EQ(host.caretPos.y, p.caret.y);
    Key(VK_END);
    p.end = Sel().first;
    EXPECT_EQ(host.caretPos.y, p.caret.y);
    SetSel(p.pos, p.pos);
    return p;
  };
  auto scrollTo = [&](long y) {
    Send(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, static_cast<WORD>(std::min(y, 0xFFFFL))), 0);
  };
  auto clickInView = [&]() {
    Send(WM_LBUTTONDOWN, 0, Point(150, 100));
    Send(WM_LBUTTONUP, 0, Point(150, 100));
  };
  // Before: the last line, and a line three quarters down.
  Key(VK_END, {VK_CONTROL});
  const Place lastBefore = place();
  ASSERT_EQ(lastBefore.pos, length);
  LONG max = 0, page = 0;
  services->TxGetVScroll(nullptr, &max, nullptr, &page, nullptr);
  const long far = (max - page) / 4 * 3;
  scrollTo(far);
  clickInView();
  const Place farBefore = place();
  ASSERT_GT(farBefore.pos, length / 2 + 5000);

  Key(VK_HOME, {VK_CONTROL});
  SetSel(length / 2, length / 2);
  Type(L"word ");
  text.insert(static_cast<size_t>(length / 2), L"word ");
  LONG maxAfter = 0;
  services->TxGetVScroll(nullptr, &maxAfter, nullptr, nullptr, nullptr);
  const long moved = maxAfter - max;

  Key(VK_END, {VK_CONTROL});
  const Place lastAfter = place();
  EXPECT_EQ(lastAfter.pos, length + 5);
  EXPECT_EQ(lastAfter.home, lastBefore.home + 5);
  EXPECT_EQ(lastAfter.end, lastBefore.end + 5);
  EXPECT_EQ(lastAfter.caret.x, lastBefore.caret.x);
  scrollTo(far + moved);
  clickInView();
  const Place farAfter = place();
  EXPECT_EQ(farAfter.pos, farBefore.pos + 5);
  EXPECT_EQ(farAfter.home, farBefore.home + 5);
  EXPECT_EQ(farAfter.end, farBefore.end + 5);
  EXPECT_EQ(farAfter.caret.x, farBefore.caret.x);
  EXPECT_EQ(farAfter.caret.y, farBefore.caret.y);

  // The view scrolled down over the whole paragraph, page by page, as a
  // host draws it; then every line against a copy laid out whole.
  const RECTL bounds{0, 0, 300, 200};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 200);
  HDC dc = GdiCreateSurfaceDC(surface);
  LONG pos = 0;
  for (long y = 0;; y += 150) {
    scrollTo(y);
    services->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &bounds, nullptr, nullptr, nullptr, 0,
                     TXTVIEW_ACTIVE);
    services->TxGetVScroll(nullptr, &max, &pos, &page, nullptr);
    if (pos < y || y >= 0xFFFF - 150) break;
  }
  DeleteDC(dc);
  cairo_surface_destroy(surface);
  RecordingTextHost copyHost;
  copyHost.client = host.client;
  copyHost.bits = host.bits;
  copyHost.maxLength = host.maxLength;
  IUnknown* unknown = nullptr;
  ASSERT_EQ(CreateTextServices(nullptr, &copyHost, &unknown), S_OK);
  ITextServices* copy = nullptr;
  unknown->QueryInterface(IID_ITextServices, reinterpret_cast<void**>(&copy));
  unknown->Release();
  copy->OnTxInPlaceActivate(&copyHost.client);
  LRESULT result = 0;
  copy->TxSendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), &result);
  copy->TxSendMessage(WM_SETFOCUS, 0, 0, &result);
  LONG copyMax = 0;
  copy->TxGetVScroll(nullptr, &copyMax, nullptr, nullptr, nullptr);
  services->TxGetVScroll(nullptr, &max, nullptr, nullptr, nullptr);
  EXPECT_EQ(max, copyMax);
  // Each line's start and end, from the top, in both.
  for (int line = 0; line < 400; ++line) {
    const long at = static_cast<long>(line) * 200;
    SetSel(at, at);
    Key(VK_END);
    copy->TxSendMessage(EM_SETSEL, static_cast<WPARAM>(at), at, &result);
    copy->TxSendMessage(WM_KEYDOWN, VK_END, 0, &result);
    DWORD copyEnd = 0;
    copy->TxSendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&copyEnd), 0, &result);
    ASSERT_EQ(Sel().first, static_cast<long>(copyEnd)) << "the line of " << at;
    ASSERT_EQ(host.caretPos.x, copyHost.caretPos.x) << "the line of " << at;
    ASSERT_EQ(host.caretPos.y, copyHost.caretPos.y) << "the line of " << at;
  }
  copy->Release();
}

// Wrapped, after a word typed into a long paragraph whose lines never meet
// the old ones again, Page Down after Page Down, each view drawn as a host
// would: the caret the host was given stands where the text drawn puts
// it, and a click there finds it.
TEST_F(EngineFixture, WrappedLongParagraphCaretStandsOnItsDrawnLinePastAnEdit) {
  host.client = RECT{0, 0, 300, 200};
  host.maxLength = 200000;
  Start(TXTBIT_HIDESELECTION | TXTBIT_MULTILINE | TXTBIT_WORDWRAP);
  std::wstring text;
  while (text.size() < 40000) text += L"word ";
  SetText(text);
  Send(WM_SETFOCUS);
  const RECTL bounds{0, 0, 300, 200};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 200);
  HDC dc = GdiCreateSurfaceDC(surface);
  auto draw = [&] {
    services->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &bounds, nullptr, nullptr, nullptr, 0,
                     TXTVIEW_ACTIVE);
  };
  SetSel(20000, 20000);
  Type(L"word ");
  draw();
  for (int k = 0; k < 8; ++k) {
    Key(VK_NEXT);
    draw();
    const long pos = Sel().first;
    const POINT given = host.caretPos;
    Key(VK_RIGHT);
    Key(VK_LEFT);
    ASSERT_EQ(Sel().first, pos);
    EXPECT_EQ(host.caretPos.x, given.x) << "page " << k;
    EXPECT_EQ(host.caretPos.y, given.y) << "page " << k;
    Send(WM_LBUTTONDOWN, 0, Point(given.x, given.y + 2));
    Send(WM_LBUTTONUP, 0, Point(given.x, given.y + 2));
    EXPECT_EQ(Sel().first, pos) << "page " << k;
  }
  DeleteDC(dc);
  cairo_surface_destroy(surface);
}

}  // namespace
