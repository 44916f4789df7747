// A line of a hundred thousand characters through the engine's messages:
// typing and deleting where its pieces meet, the caret keys across them,
// a click on the caret's own spot, and undo, give the same text and
// places as on a short line.
#include <algorithm>
#include <string>

#include "EngineFixture.h"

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

}  // namespace
