// Keys over "录音 abc déf" (é written as e and a combining acute): cursor
// and word steps follow Pango, Shift extends, Backspace and Delete act on
// the key-down, and the history undoes a run of typing as one step.
#include <random>
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace {

// 录0 音1 ␠2 a3 b4 c5 ␠6 d7 e8 ◌́9 f10, length 11.
const std::wstring kText = L"录音 abc de\u0301f";

// One action of a key script. The modifiers count only for a key; a step with vk 0 goes through
// Type and ignores them.
struct Step {
  UINT vk;  // 0: type `typed` instead
  std::vector<int> mods;
  const wchar_t* typed;
};

// K leaves `typed` null, which is fine because the test reads it only when vk is 0.
Step K(UINT vk, std::vector<int> mods = {}) { return Step{vk, std::move(mods), nullptr}; }
Step T(const wchar_t* text) { return Step{0, {}, text}; }
const int S = VK_SHIFT;
const int C = VK_CONTROL;

// Positions count code points, so an emoji with its skin tone modifier covers two. The expected
// selection is given low end first, wherever the caret is: Shift+Home from 5 is 0 to 5.
struct KeyCase {
  const char* name;
  std::wstring start;
  long caret;
  std::vector<Step> steps;
  std::wstring text;
  long selStart, selEnd;
};

class KeySequence : public EngineFixture, public ::testing::WithParamInterface<KeyCase> {};

// Runs the steps in order on a fresh single-line field and checks text and selection only at the
// end, so a case with several steps does not tell which of them went wrong.
TEST_P(KeySequence, EndsWithTextAndSelection) {
  const KeyCase& c = GetParam();
  Start(TXTBIT_HIDESELECTION);  // single line
  SetText(c.start);
  SetSel(c.caret, c.caret);
  for (const Step& step : c.steps) {
    if (step.vk) {
      for (int m : step.mods) HeldKeys().insert(m);
      // Only the key-down is sent, with no character message after it. The modifiers are held just
      // around this call; left in place, they would turn a later plain key into a chord.
      Send(WM_KEYDOWN, step.vk, 0);
      HeldKeys().clear();
    } else {
      Type(step.typed);
    }
  }
  EXPECT_EQ(Text(), c.text);
  EXPECT_EQ(Sel(), std::make_pair(c.selStart, c.selEnd));
}

// Word steps stop at word starts and at the text's ends: from 0 over kText they go 3, 7, 11, and
// back 7, 3, 0. Ctrl+Backspace at 6 removes 3 to 6 and so leaves two spaces side by side. In
// UndoStopsAtACaretMove "ab" ends at 13, Left goes to 12 and "c" is put in there; the undo removes
// just "c" and the caret returns to 12. In BackspacesAfterDeletesAreAStepOfTheirOwn the text goes
// from "bold ain" to "bolain", and one undo brings back "bold ain" with the caret at 5.
const KeyCase kCases[] = {
    {"WordStepsRight", kText, 0, {K(VK_RIGHT, {C}), K(VK_RIGHT, {C}), K(VK_RIGHT, {C})}, kText, 11, 11},
    {"WordStepsLeft", kText, 11, {K(VK_LEFT, {C}), K(VK_LEFT, {C}), K(VK_LEFT, {C})}, kText, 0, 0},
    {"WordStepFromInsideAWord", kText, 4, {K(VK_RIGHT, {C})}, kText, 7, 7},
    {"CombiningMarkIsOneStepRight", kText, 8, {K(VK_RIGHT)}, kText, 10, 10},
    {"CombiningMarkIsOneStepLeft", kText, 10, {K(VK_LEFT)}, kText, 8, 8},
    {"EmojiWithModifierIsOneStep", L"a\U0001F44D\U0001F3FDb", 1, {K(VK_RIGHT)}, L"a\U0001F44D\U0001F3FDb", 3, 3},
    {"BackspaceTakesTheWholeEmoji", L"a\U0001F44D\U0001F3FDb", 3, {K(VK_BACK)}, L"ab", 1, 1},
    {"BackspaceTakesTheCombinedLetter", kText, 10, {K(VK_BACK)}, L"录音 abc df", 8, 8},
    {"DeleteTakesTheCombinedLetter", kText, 8, {K(VK_DELETE)}, L"录音 abc df", 8, 8},
    {"ShiftHomeSelectsToTheStart", kText, 5, {K(VK_HOME, {S})}, kText, 0, 5},
    {"ShiftEndSelectsToTheEnd", kText, 5, {K(VK_END, {S})}, kText, 5, 11},
    {"ShiftCtrlRightSelectsAWord", kText, 3, {K(VK_RIGHT, {S, C})}, kText, 3, 7},
    {"LeftCollapsesASelectionToItsStart", kText, 5, {K(VK_HOME, {S}), K(VK_RIGHT)}, kText, 5, 5},
    {"CtrlBackspaceDeletesTheWordBefore", kText, 6, {K(VK_BACK, {C})}, L"录音  de\u0301f", 3, 3},
    {"CtrlBackspaceFromAWordStartTakesThePreviousWord", kText, 3, {K(VK_BACK, {C})}, L"abc de\u0301f", 0, 0},
    {"CtrlDeleteDeletesToTheNextWord", kText, 3, {K(VK_DELETE, {C})}, L"录音 de\u0301f", 3, 3},
    {"BackspaceAtTheStartDoesNothing", kText, 0, {K(VK_BACK)}, kText, 0, 0},
    {"TypingReplacesTheSelection", kText, 3, {K(VK_RIGHT, {S}), K(VK_RIGHT, {S}), T(L"X")}, L"录音 Xc de\u0301f", 4, 4},
    {"CtrlASelectsAll", kText, 4, {K('A', {C})}, kText, 0, 11},
    {"UndoTakesBackARunOfTyping", kText, 11, {T(L"xyz"), K('Z', {C})}, kText, 11, 11},
    {"UndoStopsAtACaretMove", kText, 11, {T(L"ab"), K(VK_LEFT), T(L"c"), K('Z', {C})}, kText + L"ab", 12, 12},
    {"RedoRestoresTheRun", kText, 11, {T(L"xyz"), K('Z', {C}), K('Y', {C})}, kText + L"xyz", 14, 14},
    {"UndoRestoresADeletedSelection", kText, 0, {K(VK_END, {S}), K(VK_DELETE), K('Z', {C})}, kText, 0, 11},
    {"SingleLineIgnoresReturn", kText, 11, {T(L"\r")}, kText, 11, 11},
    // Deleting in one direction is one step, as typing is.
    {"UndoTakesBackARunOfBackspaces",
     L"bold plain",
     10,
     {K(VK_BACK), K(VK_BACK), K(VK_BACK), K(VK_BACK), K(VK_BACK), K(VK_BACK), K('Z', {C})},
     L"bold plain",
     10,
     10},
    {"UndoTakesBackARunOfDeletes",
     L"bold plain",
     2,
     {K(VK_DELETE), K(VK_DELETE), K(VK_DELETE), K(VK_DELETE), K('Z', {C})},
     L"bold plain",
     2,
     2},
    {"RedoTakesARunOfBackspacesAgain",
     L"bold plain",
     10,
     {K(VK_BACK), K(VK_BACK), K(VK_BACK), K('Z', {C}), K('Y', {C})},
     L"bold pl",
     7,
     7},
    {"BackspacesAfterDeletesAreAStepOfTheirOwn",
     L"bold plain",
     5,
     {K(VK_DELETE), K(VK_DELETE), K(VK_BACK), K(VK_BACK), K('Z', {C})},
     L"bold ain",
     5,
     5},
    {"BackspacesAfterACaretMoveAreAStepOfTheirOwn",
     L"bold plain",
     10,
     {K(VK_BACK), K(VK_BACK), K(VK_LEFT), K(VK_BACK), K('Z', {C})},
     L"bold pla",
     7,
     7},
    {"BackspacesAfterTypingAreAStepOfTheirOwn",
     L"bold",
     4,
     {T(L"er"), K(VK_BACK), K(VK_BACK), K('Z', {C})},
     L"bolder",
     6,
     6},
    {"ARunOfBackspacesTakesBackWholeEmoji",
     L"a\U0001F44D\U0001F3FDb\U0001F1E9\U0001F1EA",
     6,
     {K(VK_BACK), K(VK_BACK), K(VK_BACK), K('Z', {C})},
     L"a\U0001F44D\U0001F3FDb\U0001F1E9\U0001F1EA",
     6,
     6},
};

// The case name becomes part of the test's name, so it must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Engine, KeySequence, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts are code points with a break as one position; WM_GETTEXT writes
// each break as "\r\n" and counts both.
TEST_F(EngineFixture, BreaksAreOnePositionAndTwoCharactersOfText) {
  Start();
  SetText(L"ab\ncd\r\nef");
  EXPECT_EQ(Text(), L"ab\r\ncd\r\nef");
  // Six letters and two breaks of two characters make 10, while the caret's last position is 6 + 2
  // = 8.
  EXPECT_EQ(Send(WM_GETTEXTLENGTH), 10);
  Key(VK_END, {VK_CONTROL});
  EXPECT_EQ(Sel(), std::make_pair(8L, 8L));
  SetSel(2, 2);
  // One step crosses the whole break, from 2 to 3, and the Backspace after it removes the break as
  // one unit, leaving the caret at 2 for the Return typed below.
  Key(VK_RIGHT);
  EXPECT_EQ(Sel(), std::make_pair(3L, 3L));
  Key(VK_BACK);
  EXPECT_EQ(Text(), L"abcd\r\nef");
  // A multi-line field takes Return as a break.
  Type(L"\r");
  EXPECT_EQ(Text(), L"ab\r\ncd\r\nef");
}

TEST_F(EngineFixture, UpAndDownKeepTheColumn) {
  Start();
  // The lines start at positions 0, 7 and 9. Column 5 does not fit on "x", so the caret stops at
  // its end, 8; on the third line it is 9 + 5 = 14 again.
  SetText(L"abcdef\r\nx\r\nabcdef");
  SetSel(5, 5);
  Key(VK_DOWN);
  EXPECT_EQ(Sel(), std::make_pair(8L, 8L)) << "the short line's end";
  Key(VK_DOWN);
  EXPECT_EQ(Sel(), std::make_pair(14L, 14L)) << "back at the remembered column";
  // The anchor stays at 14 while the caret goes up to 8, so the column must survive a Shift move
  // too.
  Key(VK_UP, {VK_SHIFT});
  EXPECT_EQ(Sel(), std::make_pair(8L, 14L));
}

TEST_F(EngineFixture, PageKeysMoveByAViewAndKeepTheColumn) {
  host.client = RECT{0, 0, 200, 54};  // three lines of 18 px
  Start();
  std::wstring text;
  // Each line takes five positions, four letters and a break, so a page of three lines moves the
  // caret by 15: 2, 17, 32.
  for (int i = 0; i < 10; ++i) text += L"abcd\r\n";
  SetText(text);
  SetSel(2, 2);
  Key(VK_NEXT);
  EXPECT_EQ(Sel(), std::make_pair(17L, 17L)) << "three lines down, same column";
  Key(VK_NEXT, {VK_SHIFT});
  EXPECT_EQ(Sel(), std::make_pair(17L, 32L));
  // The first Page Up starts from the caret at 32 and drops the selection, reaching 17; the second
  // reaches 2.
  Key(VK_PRIOR);
  Key(VK_PRIOR);
  EXPECT_EQ(Sel(), std::make_pair(2L, 2L));
}

TEST_F(EngineFixture, SingleLineLeavesUpAndDownToTheHost) {
  Start(TXTBIT_HIDESELECTION);
  SetText(L"abc");
  // S_FALSE tells the host that the field did not use the key; S_OK for Left shows the contrast.
  EXPECT_EQ(Key(VK_DOWN), S_FALSE);
  EXPECT_EQ(Key(VK_RETURN), S_FALSE);
  EXPECT_EQ(Key(VK_F5), S_FALSE);
  EXPECT_EQ(Key(VK_LEFT), S_OK);
}

// A multi-line text claims Return on the key-down and takes its break from
// the character.
TEST_F(EngineFixture, MultiLineKeepsReturnAndBreaksOnTheCharacter) {
  Start(TXTBIT_MULTILINE);
  SetText(L"ab");
  SetSel(1, 1);
  EXPECT_EQ(Key(VK_RETURN), S_OK);
  EXPECT_EQ(Text(), L"ab") << "the key-down alone inserts nothing";
  Type(L"\r");
  EXPECT_EQ(Text(), L"a\r\nb");
}

TEST_F(EngineFixture, TypedCharacterPastTheLimitIsDroppedAndPasteKeepsWhatFits) {
  // kText has 11 positions, which leaves room for two more: "123" loses its "3" and "wxyz" keeps
  // "wx".
  host.maxLength = 13;
  Start(TXTBIT_HIDESELECTION);
  SetText(kText);
  SetSel(11, 11);
  Type(L"123");
  EXPECT_EQ(Text(), kText + L"12");
  SetText(kText);
  SetSel(11, 11);
  PutClipboard(L"wxyz");
  Key('V', {VK_CONTROL});
  EXPECT_EQ(Text(), kText + L"wx");
  // Text set by the program is taken whole.
  SetText(kText + L"0123456789");
  EXPECT_EQ(Text(), kText + L"0123456789");
}

TEST_F(EngineFixture, SingleLinePasteStopsAtTheFirstBreak) {
  Start(TXTBIT_HIDESELECTION);
  SetText(L"[]");
  SetSel(1, 1);
  PutClipboard(L"one\r\ntwo");
  Send(WM_PASTE);
  EXPECT_EQ(Text(), L"[one]");
  // The caret follows the three pasted letters: 1 + 3 = 4.
  EXPECT_EQ(Sel(), std::make_pair(4L, 4L));
}

TEST_F(EngineFixture, MultiLinePasteKeepsBreaksAsOnePosition) {
  Start();
  PutClipboard(L"one\r\ntwo\nthree");
  Send(WM_PASTE);
  EXPECT_EQ(Text(), L"one\r\ntwo\r\nthree");
  // Eleven letters and two breaks, "\r\n" and "\n" alike counted once, give 13.
  EXPECT_EQ(Sel(), std::make_pair(13L, 13L));
}

TEST_F(EngineFixture, CopyAndCutWriteBreaksAsCrLf) {
  Start();
  SetText(L"ab\ncd");
  // The range covers "b", the break and "c". Copying leaves it selected, so the cut below acts on
  // the same range.
  SetSel(1, 4);
  Key('C', {VK_CONTROL});
  EXPECT_EQ(ReadClipboard(), L"b\r\nc");
  Key('X', {VK_CONTROL});
  EXPECT_EQ(Text(), L"ad");
  EXPECT_EQ(ReadClipboard(), L"b\r\nc");
}

TEST_F(EngineFixture, HistoryKeepsTheLastHundredSteps) {
  Start(TXTBIT_HIDESELECTION);
  for (int i = 0; i < 105; ++i) {
    const std::wstring piece(1, static_cast<wchar_t>(L'A' + i % 26));
    // TRUE makes the replace undoable. Each call is a step of its own, not joined as a run of
    // typing would be.
    Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(piece.c_str()));
  }
  ASSERT_EQ(Text().size(), 105u);
  // More undos than there are steps: after the hundredth the rest must change nothing.
  for (int i = 0; i < 150; ++i) Key('Z', {VK_CONTROL});
  EXPECT_EQ(Text(), L"ABCDE") << "the five oldest steps fell out of the history";
}

TEST_F(EngineFixture, SettingTextAndNonUndoableReplacesClearTheHistory) {
  Start(TXTBIT_HIDESELECTION);
  Type(L"abc");
  SetText(L"new");
  Key('Z', {VK_CONTROL});
  EXPECT_EQ(Text(), L"new");
  SetSel(3, 3);
  Type(L"x");
  // FALSE makes the replace one that cannot be undone. It also discards the earlier step for "x",
  // so the undo below finds nothing and both letters stay.
  Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"y"));
  Key('Z', {VK_CONTROL});
  EXPECT_EQ(Text(), L"newxy");
}

TEST_F(EngineFixture, ReadOnlyRefusesTheUserButNotTheProgram) {
  Start(TXTBIT_HIDESELECTION | TXTBIT_READONLY);
  SetText(L"fixed");
  SetSel(5, 5);
  Type(L"x");
  Key(VK_BACK);
  PutClipboard(L"p");
  Key('V', {VK_CONTROL});
  // Cut needs a selection to have anything to refuse, and the same selection lets the program's
  // replace below take the whole text.
  SetSel(0, 5);
  Key('X', {VK_CONTROL});
  EXPECT_EQ(Text(), L"fixed");
  Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"program"));
  EXPECT_EQ(Text(), L"program");
}

TEST_F(EngineFixture, PasswordRefusesCopyAndCut) {
  Start(TXTBIT_HIDESELECTION | TXTBIT_USEPASSWORD);
  SetText(L"secret");
  // Known clipboard content shows that a refused copy leaves the clipboard as it was, neither
  // filled with the password nor emptied.
  PutClipboard(L"before");
  SetSel(0, -1);
  Key('C', {VK_CONTROL});
  Send(WM_CUT);
  EXPECT_EQ(ReadClipboard(), L"before");
  EXPECT_EQ(Text(), L"secret");
}

TEST_F(EngineFixture, SetSelClampsAndKnowsItsSpecialValues) {
  Start(TXTBIT_HIDESELECTION);
  SetText(L"hello");
  SetSel(0, -1);
  EXPECT_EQ(Sel(), std::make_pair(0L, 5L));
  SetSel(-1, 0);
  EXPECT_EQ(Sel(), std::make_pair(5L, 5L)) << "-1 drops the selection, the caret stays";
  // Any end past the text, 0xFFFF or 99, is held to the length, 5. Ends given in reverse are put
  // in order.
  SetSel(0, 0xFFFF);
  EXPECT_EQ(Sel(), std::make_pair(0L, 5L));
  SetSel(4, 2);
  EXPECT_EQ(Sel(), std::make_pair(2L, 4L));
  SetSel(3, 99);
  EXPECT_EQ(Sel(), std::make_pair(3L, 5L));
}

// Many replaces at random places, breaks included, against the same
// edits on a plain string: the paragraphs, their positions and the
// selection stay right as paragraphs split and merge.
TEST_F(EngineFixture, RandomReplacesMatchAPlainString) {
  // The narrow field with word wrap makes the longer pieces wrap, so wrapped lines and paragraph
  // breaks are exercised together.
  host.client = RECT{0, 0, 120, 200};
  Start(TXTBIT_HIDESELECTION | TXTBIT_MULTILINE | TXTBIT_WORDWRAP);
  // The fixed seed gives the same edits on every run. A draw added or removed in the loop changes
  // all the later rounds.
  std::mt19937 random(11);
  std::wstring model;                     // breaks as a single '\r'
  std::vector<std::wstring> states{L""};  // after each step that changed the text
  const wchar_t* pieces[] = {L"a", L"xyz", L"\r", L"\r\n", L"录音", L"", L"long words wrap here", L"q\nr"};
  for (int round = 0; round < 400; ++round) {
    const long length = static_cast<long>(model.size());
    // The remainder is taken by length + 1 so that the end of the text can be drawn as well.
    long a = length ? static_cast<long>(random() % (length + 1)) : 0;
    long b = length ? static_cast<long>(random() % (length + 1)) : 0;
    if (a > b) std::swap(a, b);
    const std::wstring piece = pieces[random() % 8];
    SetSel(a, b);
    Send(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(piece.c_str()));
    std::wstring normal;
    for (size_t i = 0; i < piece.size(); ++i) {
      // Skipping to the "\n" of a pair lets the next line store the pair as one '\r'; a lone "\n"
      // becomes '\r' too, so "q\nr" turns into "q\rr".
      if (piece[i] == L'\r' && i + 1 < piece.size() && piece[i + 1] == L'\n') ++i;
      normal.push_back(piece[i] == L'\n' ? L'\r' : piece[i]);
    }
    model.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), normal);
    std::wstring expected;
    for (wchar_t ch : model) expected += ch == L'\r' ? std::wstring(L"\r\n") : std::wstring(1, ch);
    ASSERT_EQ(Text(), expected) << "round " << round;
    const long caret = a + static_cast<long>(normal.size());
    ASSERT_EQ(Sel(), std::make_pair(caret, caret)) << "round " << round;
    // An empty piece over an empty range makes no undo step, so recording it would shift the
    // states against the history.
    if (a != b || !normal.empty()) states.push_back(expected);
  }
  // The undo loop reads 100 entries back from the last, so the list has to be longer than that.
  ASSERT_GT(states.size(), 150u);
  // A hundred undos go back a hundred steps, through every state between.
  for (int i = 1; i <= 100; ++i) {
    Key('Z', {VK_CONTROL});
    // The last state is the current text, so undo i must show the one i places before it: with 151
    // states, the hundredth undo is compared with index 50.
    ASSERT_EQ(Text(), states[states.size() - 1 - static_cast<size_t>(i)]) << "undo " << i;
  }
}

}  // namespace
