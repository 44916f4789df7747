// Chinese through a real input method into the framework's edit: ibus with
// its pinyin engine over XIM (started by the test on a bus of its own),
// keys typed by xdotool; then the same with fcitx5, in a child run of this
// program (one input method per process: it is chosen when the display
// opens). The test program never sets its locale: the
// display layer sets the character-type locale from the environment before
// it opens the input method, as it must for any program on the framework;
// opened in the "C" locale the input method hands over nothing, not even
// Latin letters.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>
#include <string>

#include "support/oriel/OrielAppTest.h"
#include "support/oriel/SwndWindowHost.h"
#include "control/SEdit.h"
#include "support/display/display_helper.h"
#include "support/display/input_method_session.h"
#include "support/Process.h"
#include "win32/imm.h"

// After the test headers: Xlib defines None.
#include <X11/Xutil.h>

namespace {

// The input method of this run: fcitx5 in the child run, else ibus.
bool FcitxRun() {
  const char* which = std::getenv("QUORVALE_TEST_INPUT_METHOD");
  return which && std::string(which) == "fcitx";
}

// The child run where the input method keeps the composition in a window
// of its own (fcitx5 without its on-the-spot style).
bool OwnWindowRun() {
  const char* preedit = std::getenv("QUORVALE_TEST_PREEDIT");
  return preedit && std::string(preedit) == "own";
}

input_method::Session* g_im = nullptr;

// Before any test opens the display: the input method must be there when
// the display layer opens its connection.
class InputMethodEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    session_ = std::make_unique<input_method::Session>(
        FcitxRun() ? input_method::Kind::kFcitx : input_method::Kind::kIbus,
        OwnWindowRun() ? input_method::Preedit::kOwnWindow : input_method::Preedit::kClientDraws);
    g_im = session_.get();
  }
  void TearDown() override { End(); }
  void End() {
    g_im = nullptr;
    session_.reset();
  }

 private:
  std::unique_ptr<input_method::Session> session_;
};
InputMethodEnvironment* const kInputMethod =
    static_cast<InputMethodEnvironment*>(::testing::AddGlobalTestEnvironment(new InputMethodEnvironment));

// xdotool types while this thread goes on handling its messages.
test_support::Process StartXdotool(const char* text) {
  return test_support::Process(test_support::Command{{"xdotool", "type", "--delay", "120", "--", text}});
}

// Lets `typing` (xdotool) end while the windows' messages are handled; one
// still typing after 30 s is ended and said, so a run that hangs fails
// with a reason instead of at the test's time limit.
void FinishTyping(test_support::Process& typing) {
  if (!typing.Started()) return;
  if (pumpUntil([&] { return !typing.Alive(); }, 30000)) return;
  typing.Kill();
  ADD_FAILURE() << "xdotool was still typing after 30 s";
}

// A screen rectangle's pixels as 0xRRGGBB, row by row, read through a
// connection of the test's own.
struct Pixels {
  int width = 0, height = 0;
  std::vector<unsigned long> rgb;
  unsigned long at(int x, int y) const { return rgb[static_cast<size_t>(y * width + x)]; }
};

Pixels ScreenPixels(const RECT& r) {
  static Display* d = XOpenDisplay(nullptr);
  Pixels out;
  if (!d || r.right <= r.left || r.bottom <= r.top) return out;
  XSync(d, False);
  XImage* image =
      XGetImage(d, DefaultRootWindow(d), r.left, r.top, r.right - r.left, r.bottom - r.top, AllPlanes, ZPixmap);
  if (!image) return out;
  out.width = r.right - r.left;
  out.height = r.bottom - r.top;
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.rgb.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return out;
}

// What the field shows right of a column, beside its background (the
// colour of its top-left pixel): the caret blinks left of `fromX`.
struct Ink {
  int pixels = 0;             // pixels not of the background
  int left = -1, right = -1;  // the ink's columns
  int longestRow = 0;         // the longest run of ink in one row
  int longestRowY = -1;       // and the lowest row that has it
};

Ink InkOf(const Pixels& p, int fromX) {
  Ink ink;
  if (p.rgb.empty()) return ink;
  const unsigned long background = p.at(0, 0);
  for (int y = 0; y < p.height; ++y) {
    int run = 0;
    for (int x = std::max(fromX, 0); x < p.width; ++x) {
      if (p.at(x, y) == background) {
        run = 0;
        continue;
      }
      ++ink.pixels;
      ink.left = ink.left < 0 ? x : std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      if (++run >= ink.longestRow) {
        ink.longestRow = run;
        ink.longestRowY = y;
      }
    }
  }
  return ink;
}

class InputMethodDisplayTest : public OrielAppTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_im && g_im->ready()) << (g_im ? g_im->problem() : "no input method");
    ASSERT_TRUE(Win32HasDisplay()) << "these tests need an X display";
    OrielAppTest::SetUp();
    host = new SwndWindowHost(160, 120, 360, 60);
    host->CreateChildrenFromString(L"<edit name='a' pos='10,10,350,42' font='size:16'/>");
    moveMouse(10, 10);
    ShowWindow(host->Hwnd(), SW_SHOW);
    ASSERT_TRUE(waitViewable(host->Hwnd()));
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == host->Hwnd(); }));
    const RECT rc = Edit()->GetWindowRect();
    moveMouse(160 + rc.left + 8, 120 + (rc.top + rc.bottom) / 2);
    pumpFor(30);
    clickButton(1);
    pumpFor(300);
  }
  void TearDown() override {
    if (host) {
      host->SendSwndMessage(SWM_DESTROY);
      host->Release();
    }
    OrielAppTest::TearDown();
  }
  SEdit* Edit() { return static_cast<SEdit*>(host->FindDescendantByName(L"a")); }
  // The edit's rectangle on the screen.
  RECT FieldOnScreen() {
    RECT field = Edit()->GetWindowRect();
    POINT origin{0, 0};
    ClientToScreen(host->Hwnd(), &origin);
    OffsetRect(&field, origin.x, origin.y);
    return field;
  }
  // The composition the input method holds for the window, or none.
  std::wstring Composition() {
    HIMC imc = ImmGetContext(host->Hwnd());
    const LONG bytes = ImmGetCompositionStringW(imc, GCS_COMPSTR, nullptr, 0);
    std::wstring text(bytes > 0 ? static_cast<size_t>(bytes) / sizeof(wchar_t) : 0, L'\0');
    if (!text.empty()) ImmGetCompositionStringW(imc, GCS_COMPSTR, text.data(), static_cast<DWORD>(bytes));
    ImmReleaseContext(host->Hwnd(), imc);
    return text;
  }
  std::wstring Text() { return std::wstring(Edit()->GetText().c_str()); }
  // Types `keys`; the edit's text once it reads `expected` or the typing
  // and a moment after it are over.
  std::wstring Type(const char* keys, const std::wstring& expected) {
    test_support::Process typing = StartXdotool(keys);
    EXPECT_TRUE(typing.Started()) << "xdotool runs: " << typing.Error();
    pumpUntil(
        [&] {
          typing.Alive();
          return Text() == expected;
        },
        10000);
    FinishTyping(typing);
    pumpFor(200);
    return Text();
  }
  SwndWindowHost* host = nullptr;
};

TEST_F(InputMethodDisplayTest, PinyinBecomesChineseAndLatinLettersArrive) {
  ASSERT_TRUE(g_im->Pinyin(true));
  pumpFor(300);
  // The engine holds "luyin" as its composition; space takes the first
  // candidate.
  EXPECT_EQ(Type("luyin ", L"录音"), L"录音");
  EXPECT_EQ(Type("ceshi ", L"录音测试"), L"录音测试");
  // The keyboard engine hands every key on as text.
  ASSERT_TRUE(g_im->Pinyin(false));
  pumpFor(300);
  EXPECT_EQ(Type(" Rec 42", L"录音测试 Rec 42"), L"录音测试 Rec 42");
}

// While the user composes, the composition stands in the field itself,
// underlined, from the caret on; Esc takes it away and leaves the field as
// it was; committing gives the Chinese text.
TEST_F(InputMethodDisplayTest, CompositionIsDrawnUnderlinedInTheFieldAtTheCaret) {
  ASSERT_TRUE(g_im->Pinyin(true));
  pumpFor(300);
  const RECT field = FieldOnScreen();
  // The empty field: only the caret, at the text's start, may show ink;
  // looked at for more than a blink, so it is seen.
  int caretX = 0;
  for (int i = 0; i < 15; ++i) {
    caretX = std::max(caretX, InkOf(ScreenPixels(field), 0).right);
    pumpFor(100);
  }
  const int after = caretX + 3;  // the caret's own columns left out
  ASSERT_EQ(InkOf(ScreenPixels(field), after).pixels, 0) << "the empty field shows something past its caret";

  auto underlined = [&](const Ink& ink) {
    // Letters never fill a whole row; the composition's underline does.
    return ink.pixels > 0 && ink.right - ink.left > 20 && ink.longestRow >= (ink.right - ink.left + 1) * 9 / 10;
  };
  auto compose = [&](const char* keys) {
    test_support::Process typing = StartXdotool(keys);
    EXPECT_TRUE(typing.Started()) << "xdotool runs: " << typing.Error();
    FinishTyping(typing);
    Ink ink;
    pumpUntil(
        [&] {
          ink = InkOf(ScreenPixels(field), after);
          return underlined(ink) && !Composition().empty();
        },
        30000);
    return ink;
  };

  if (OwnWindowRun()) {
    // The input method draws the composition itself, as before: the field
    // shows none of it, and the committed text still arrives.
    test_support::Process typing = StartXdotool("luyin");
    ASSERT_TRUE(typing.Started()) << typing.Error();
    FinishTyping(typing);
    pumpFor(500);
    EXPECT_EQ(InkOf(ScreenPixels(field), after).pixels, 0);
    EXPECT_EQ(Composition(), L"");
    EXPECT_EQ(Type(" ", L"录音"), L"录音");
    return;
  }
  const Ink composing = compose("luyin");
  // Its text is the engine's to choose ("lu yin", or the characters it
  // would commit).
  EXPECT_FALSE(Composition().empty()) << "the window has the input method's composition";
  // The composition's text with it: a short underline is a short
  // composition (keys the input method did not take) or a drawing cut short.
  EXPECT_TRUE(underlined(composing)) << "ink " << composing.pixels << " px in columns " << composing.left << ".."
                                     << composing.right << ", longest row " << composing.longestRow
                                     << ", the composition " << ::testing::PrintToString(Composition());
  // From the caret on: the composition starts where the caret stood.
  EXPECT_LE(composing.left - caretX, 6);
  EXPECT_EQ(Text(), L"") << "nothing is committed while composing";

  test_support::Process escape(test_support::Command{{"xdotool", "key", "Escape"}});
  ASSERT_TRUE(escape.Started()) << escape.Error();
  FinishTyping(escape);
  EXPECT_TRUE(pumpUntil([&] { return InkOf(ScreenPixels(field), after).pixels == 0; }, 10000))
      << "Esc leaves the composition in the field";
  EXPECT_EQ(Composition(), L"");
  EXPECT_EQ(Text(), L"");

  const Ink again = compose("luyin");
  ASSERT_TRUE(underlined(again));
  EXPECT_EQ(Type(" ", L"录音"), L"录音");
  // The input method hands the commit and the composition's end over as
  // two messages: on a loaded machine the text can arrive well before the
  // end, so the end is waited for.
  EXPECT_TRUE(pumpUntil([&] { return Composition().empty(); }, 10000)) << "the composition outlives its commit";
  // The committed characters stand where the composition stood; its
  // underline, below them, is gone once the field is drawn again.
  Pixels committed;
  int underlineLeft = 0;
  pumpUntil(
      [&] {
        committed = ScreenPixels(field);
        underlineLeft = 0;
        for (int x = again.left; x <= again.right; ++x)
          underlineLeft += committed.at(x, again.longestRowY) != committed.at(0, 0);
        return underlineLeft < (again.right - again.left + 1) / 2;
      },
      10000);
  EXPECT_LT(underlineLeft, (again.right - again.left + 1) / 2)
      << "the underline outlives the composition (row " << again.longestRowY << " of " << committed.height << ")";
  EXPECT_GT(InkOf(committed, after).pixels, 0) << "the committed text is drawn";
}

// Composing in the middle of a text ("abcd|efghijklmnop", "ceshi" typed)
// lays the composition out inside the text: what follows it moves along
// and is drawn where the same field draws it with the composition as
// part of its text; the caret, and with it the input method's candidate
// list, stands at the composition's caret; Esc leaves the field as it was.
TEST_F(InputMethodDisplayTest, CompositionInTheMiddlePushesTheTextAfterItAlong) {
  if (OwnWindowRun()) GTEST_SKIP() << "the input method draws the composition in a window of its own";
  const std::wstring text = L"abcdefghijklmnop";
  Edit()->SetText(SStringW(text.c_str()));
  Edit()->SelectRange(4, 4);
  pumpFor(300);
  const RECT field = FieldOnScreen();
  // The caret blinks: a picture is taken while it is off (the fewest
  // pixels over a few blinks), so two pictures of one text compare equal.
  auto steadyPicture = [&] {
    Pixels fewest;
    int least = -1;
    for (int i = 0; i < 12; ++i) {
      Pixels p = ScreenPixels(field);
      const int ink = InkOf(p, 0).pixels;
      if (least < 0 || ink < least) {
        least = ink;
        fewest = std::move(p);
      }
      pumpFor(100);
    }
    return fewest;
  };
  const Pixels before = steadyPicture();
  ASSERT_GT(InkOf(before, 0).pixels, 0) << "the text is drawn";

  ASSERT_TRUE(g_im->Pinyin(true));
  pumpFor(300);
  test_support::Process typing = StartXdotool("ceshi");
  ASSERT_TRUE(typing.Started()) << typing.Error();
  FinishTyping(typing);
  std::wstring composition;
  ASSERT_TRUE(pumpUntil(
      [&] {
        composition = Composition();
        return composition.size() >= 2;
      },
      10000))
      << "the input method composes";
  pumpFor(500);
  composition = Composition();
  const Pixels composing = steadyPicture();
  EXPECT_EQ(Text(), text) << "nothing is committed while composing";

  // The same field showing the composed text as its own, for reference.
  const std::wstring composed = text.substr(0, 4) + composition + text.substr(4);
  // The underline: the longest row of ink, ending where the composition does.
  const Ink ink = InkOf(composing, 0);
  ASSERT_GT(ink.longestRow, 20) << "the composition is underlined";
  // The underline's run of ink (letters hanging below the line elsewhere
  // in that row are not of it).
  int underlineEnd = -1, underlineStart = -1;
  for (int x = 0, run = 0; x < composing.width; ++x) {
    run = composing.at(x, ink.longestRowY) != composing.at(0, 0) ? run + 1 : 0;
    if (run == ink.longestRow) {
      underlineEnd = x;
      underlineStart = x - run + 1;
    }
  }
  HIMC imc = ImmGetContext(host->Hwnd());
  const LONG compositionCaret = ImmGetCompositionStringW(imc, GCS_CURSORPOS, nullptr, 0);
  ImmReleaseContext(host->Hwnd(), imc);
  POINT caret{-1, -1};
  ASSERT_TRUE(GetCaretPos(&caret)) << "the window has a caret";
  POINT caretOnScreen = caret;
  ClientToScreen(host->Hwnd(), &caretOnScreen);

  test_support::Process escape(test_support::Command{{"xdotool", "key", "Escape"}});
  ASSERT_TRUE(escape.Started()) << escape.Error();
  FinishTyping(escape);
  ASSERT_TRUE(pumpUntil([&] { return Composition().empty(); }, 10000));
  pumpFor(300);
  EXPECT_EQ(Text(), text) << "Esc leaves the text as it was";
  const Pixels cancelled = steadyPicture();
  int differ = 0;
  for (size_t k = 0; k < before.rgb.size() && k < cancelled.rgb.size(); ++k)
    differ += before.rgb[k] != cancelled.rgb[k];
  EXPECT_EQ(differ, 0) << "after Esc the field is drawn as before composing";
  ASSERT_TRUE(g_im->Pinyin(false));

  Edit()->SetText(SStringW(composed.c_str()));
  Edit()->SelectRange(0, 0);
  pumpFor(300);
  const Pixels reference = steadyPicture();
  const int referenceRight = InkOf(reference, 0).right;
  // Right of the composition the two pictures are the same: the text after
  // it stands where it stands when the composition is part of the text.
  int inked = 0, mismatched = 0;
  for (int y = 0; y < composing.height; ++y)
    for (int x = underlineEnd + 3; x < composing.width; ++x) {
      const bool a = composing.at(x, y) != composing.at(0, 0), b = reference.at(x, y) != reference.at(0, 0);
      inked += a || b;
      mismatched += a != b;
    }
  EXPECT_GT(inked, 100) << "text is drawn after the composition";
  EXPECT_LE(mismatched, inked / 50) << mismatched << " of " << inked
                                    << " pixels after the composition differ from the text with it";
  EXPECT_NEAR(InkOf(composing, 0).right, referenceRight, 2) << "the text after the composition ends where it would";
  // The caret stands at the composition's caret, so the candidates open
  // beside it: at its end when the engine keeps it last, else inside it.
  if (compositionCaret == static_cast<LONG>(composition.size()))
    EXPECT_NEAR(caretOnScreen.x - field.left, underlineEnd, 4) << "the caret (and the input method's spot)";
  else
    EXPECT_TRUE(caretOnScreen.x - field.left >= underlineStart && caretOnScreen.x - field.left <= underlineEnd)
        << "the caret at " << caretOnScreen.x - field.left << ", the composition " << underlineStart << ".."
        << underlineEnd;
  Edit()->SetText(SStringW());
}

// The tests again under fcitx5, in a child run of this program: with its
// on-the-spot style, and with the composition in a window of its own.
void RunUnderFcitx(const char* preedit) {
  // One XIM server at a time: ibus's bridge would take fcitx5's place in
  // the root's list of servers.
  kInputMethod->End();
  test_support::Command command;
  command.args = {"/proc/self/exe", "--gtest_filter=InputMethodDisplayTest.*"};
  command.environment = {{"QUORVALE_TEST_INPUT_METHOD", "fcitx"}, {"QUORVALE_TEST_PREEDIT", preedit}};
  test_support::Process child(command);
  ASSERT_TRUE(child.Started()) << child.Error();
  // Within the test's own limit, so that a child that hangs is said.
  if (!child.Wait(std::chrono::seconds(200))) {
    child.Kill();
    ADD_FAILURE() << "the child run under fcitx5 (preedit " << preedit << ") did not end within 200 s";
    return;
  }
  EXPECT_TRUE(child.Wait().Succeeded()) << "the child run under fcitx5 (preedit " << preedit
                                        << ") failed: " << child.HowItEnded().Describe();
}

TEST(InputMethodFcitx, PinyinBecomesChineseAndLatinLettersArrive) {
  if (FcitxRun()) GTEST_SKIP() << "this is the child run";
  RunUnderFcitx("client");
}

TEST(InputMethodFcitx, OwnPreeditWindowKeepsTheFieldAsItWas) {
  if (FcitxRun()) GTEST_SKIP() << "this is the child run";
  RunUnderFcitx("own");
}

}  // namespace
