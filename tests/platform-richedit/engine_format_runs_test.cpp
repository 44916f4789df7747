// Rich text keeps character formats over ranges: a format set on the
// selection stays on it, typing continues the format before the caret,
// deleting and undoing cut and restore the runs, the selection's format
// comes back with the mask of what is uniform over it, RTF brings runs in
// and takes them out, and a run's colour is what is drawn. Plain text
// keeps one format.
#include <cairo.h>

#include <string>

#include "EngineFixture.h"
#include "gdi/GdiCairo.h"

namespace {

constexpr DWORD kRich = TXTBIT_HIDESELECTION | TXTBIT_MULTILINE | TXTBIT_RICHTEXT;

class FormatRunsEngine : public EngineFixture {
 protected:
  void SetFormat(long start, long end, DWORD mask, DWORD effects, COLORREF color = 0) {
    SetSel(start, end);
    CHARFORMAT2W f{};
    f.cbSize = sizeof f;
    f.dwMask = mask;
    f.dwEffects = effects;
    f.crTextColor = color;
    ASSERT_EQ(Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f)), 1);
  }
  CHARFORMAT2W FormatOf(long start, long end) {
    SetSel(start, end);
    CHARFORMAT2W f{};
    f.cbSize = sizeof f;
    Send(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
    return f;
  }
  // Whether [start, end) is uniformly bold (1), uniformly not (0), or mixed (-1).
  int Bold(long start, long end) {
    const CHARFORMAT2W f = FormatOf(start, end);
    if (!(f.dwMask & CFM_BOLD)) return -1;
    return (f.dwEffects & CFE_BOLD) ? 1 : 0;
  }
};

TEST_F(FormatRunsEngine, AFormatSetOnTheSelectionStaysOnItAndReadsBackWithWhatIsUniform) {
  Start(kRich);
  SetText(L"bold plain");
  SetFormat(0, 4, CFM_BOLD, CFE_BOLD);
  SetFormat(5, 7, CFM_COLOR, 0, RGB(200, 0, 0));
  EXPECT_EQ(Bold(0, 4), 1);
  EXPECT_EQ(Bold(5, 10), 0) << "the rest stays plain";
  EXPECT_EQ(Bold(2, 7), -1) << "over both, bold is not uniform";
  const CHARFORMAT2W red = FormatOf(5, 7);
  EXPECT_TRUE(red.dwMask & CFM_COLOR);
  EXPECT_EQ(red.crTextColor, RGB(200, 0, 0));
  EXPECT_FALSE(FormatOf(5, 9).dwMask & CFM_COLOR) << "two colours in the range";
  EXPECT_TRUE(FormatOf(5, 9).dwMask & CFM_BOLD) << "both not bold";
  EXPECT_EQ(Text(), L"bold plain");
}

TEST_F(FormatRunsEngine, TypingDeletingAndUndoSplitMergeAndRestoreTheRuns) {
  Start(kRich);
  SetText(L"bold plain");
  SetFormat(0, 4, CFM_BOLD, CFE_BOLD);
  // Typed inside and right after the bold run: bold, as the text before it.
  SetSel(2, 2);
  Type(L"XY");
  SetSel(6, 6);
  Type(L"!");
  EXPECT_EQ(Text(), L"boXYld! plain");
  EXPECT_EQ(Bold(0, 7), 1);
  EXPECT_EQ(Bold(7, 13), 0);
  // A deletion across the edge leaves each side its format; undo brings the
  // deleted text back with its own.
  SetSel(5, 9);
  Key(VK_DELETE);
  EXPECT_EQ(Text(), L"boXYllain");
  EXPECT_EQ(Bold(0, 5), 1);
  EXPECT_EQ(Bold(5, 9), 0);
  Key('Z', {VK_CONTROL});
  EXPECT_EQ(Text(), L"boXYld! plain");
  EXPECT_EQ(Bold(0, 7), 1);
  EXPECT_EQ(Bold(7, 13), 0);
  Key('Y', {VK_CONTROL});
  EXPECT_EQ(Text(), L"boXYllain");
  EXPECT_EQ(Bold(0, 5), 1);
  EXPECT_EQ(Bold(5, 9), 0);
}

TEST_F(FormatRunsEngine, RtfBringsRunsInAndTakesThemOut) {
  Start(kRich);
  EXPECT_EQ(StreamIn("{\\rtf1\\ansi{\\colortbl ;\\red0\\green0\\blue255;}{\\b bold} plain {\\cf1\\i blue}}"), 15);
  EXPECT_EQ(Text(), L"bold plain blue");
  EXPECT_EQ(Bold(0, 4), 1);
  EXPECT_EQ(Bold(4, 15), 0);
  const CHARFORMAT2W blue = FormatOf(11, 15);
  EXPECT_TRUE((blue.dwMask & CFM_ITALIC) && (blue.dwEffects & CFE_ITALIC));
  EXPECT_TRUE(blue.dwMask & CFM_COLOR);
  EXPECT_EQ(blue.crTextColor, RGB(0, 0, 255));
  const std::string out = StreamOut();
  EXPECT_NE(out.find("{\\b bold}"), std::string::npos) << out;
  EXPECT_NE(out.find("\\red0\\green0\\blue255;"), std::string::npos) << out;
  // What went out comes back the same.
  SetText(L"");
  StreamIn(out);
  EXPECT_EQ(Text(), L"bold plain blue");
  EXPECT_EQ(Bold(0, 4), 1);
  EXPECT_EQ(Bold(4, 15), 0);
  EXPECT_EQ(FormatOf(11, 15).crTextColor, RGB(0, 0, 255));
}

// Text in the automatic colour looks the same however it came to be: after
// another colour (\\cf0 after \\cf1), in a group of its own, or set through
// the field with some colour beside the flag. It is one run, and a
// document read and written again comes out byte for byte.
TEST_F(FormatRunsEngine, TheAutomaticColourIsOneLookAndReadsBackExactly) {
  Start(kRich);
  StreamIn("{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;}{\\cf1 red\\cf0 auto}{\\cf0 also}}");
  EXPECT_EQ(Text(), L"redautoalso");
  const CHARFORMAT2W automatic = FormatOf(3, 11);
  EXPECT_TRUE(automatic.dwMask & CFM_COLOR) << "one colour over both runs";
  EXPECT_TRUE(automatic.dwEffects & CFE_AUTOCOLOR);
  const std::string first = StreamOut();
  EXPECT_NE(first.find("autoalso"), std::string::npos) << first;
  SetText(L"");
  StreamIn(first);
  EXPECT_EQ(StreamOut(), first);
  SetFormat(0, 3, CFM_COLOR, CFE_AUTOCOLOR, RGB(1, 2, 3));
  EXPECT_TRUE(FormatOf(0, 11).dwMask & CFM_COLOR) << "set through the field, the same look";
}

// A size no field can draw is held to the largest one, read from RTF or
// set through the field, and goes out so.
TEST_F(FormatRunsEngine, FontSizesAreHeldToWhatTheFieldCanDraw) {
  Start(kRich);
  StreamIn("{\\rtf1{\\fs46836603 big} {\\fs-4 tiny} plain}");
  EXPECT_EQ(Text(), L"big tiny plain");
  EXPECT_EQ(FormatOf(0, 3).yHeight, 32760);
  EXPECT_EQ(FormatOf(4, 8).yHeight, 10) << "half a point, the least";
  const std::string out = StreamOut();
  EXPECT_EQ(out.find("46836603"), std::string::npos) << out;
  EXPECT_NE(out.find("\\fs3276 "), std::string::npos) << out;
  SetSel(9, 14);
  CHARFORMAT2W f{};
  f.cbSize = sizeof f;
  f.dwMask = CFM_SIZE;
  f.yHeight = 468366032;
  ASSERT_EQ(Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f)), 1);
  EXPECT_EQ(FormatOf(9, 14).yHeight, 32760);
}

TEST_F(FormatRunsEngine, PlainTextKeepsOneFormat) {
  Start(TXTBIT_HIDESELECTION | TXTBIT_MULTILINE);
  SetText(L"bold plain");
  SetFormat(0, 4, CFM_BOLD, CFE_BOLD);
  EXPECT_EQ(Bold(5, 10), 1) << "a plain field's one format";
  EXPECT_EQ(StreamOut().find("{\\b"), std::string::npos);
}

// A run's colour reaches the drawing: red where the red word is, the
// default colour beside it.
TEST_F(FormatRunsEngine, ARunsColourIsDrawn) {
  host.client = RECT{0, 0, 300, 40};
  Start(kRich);
  SetText(L"WWWW WWWW");
  SetFormat(5, 9, CFM_COLOR, 0, RGB(255, 0, 0));
  SetSel(0, 0);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 40);
  HDC dc = GdiCreateSurfaceDC(surface);
  RECTL bounds{0, 0, 300, 40};
  ASSERT_EQ(services->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &bounds, nullptr, nullptr, nullptr, 0,
                             TXTVIEW_ACTIVE),
            S_OK);
  cairo_surface_flush(surface);
  int red = 0, dark = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 300; ++x) {
      const uint32_t p = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                                           y * cairo_image_surface_get_stride(surface))[x];
      if ((p >> 24) < 0xC0) continue;
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (r > 200 && g < 60 && b < 60) ++red;
      if (r < 60 && g < 60 && b < 60) ++dark;
    }
  DeleteDC(dc);
  cairo_surface_destroy(surface);
  EXPECT_GT(red, 30) << "the red word";
  EXPECT_GT(dark, 30) << "the word in the default colour";
}

}  // namespace

namespace {

class FormatRunsEdits : public FormatRunsEngine {
 protected:
  void SetFace(long start, long end, const std::wstring& face) {
    SetSel(start, end);
    CHARFORMAT2W f{};
    f.cbSize = sizeof f;
    f.dwMask = CFM_FACE;
    wcsncpy(f.szFaceName, face.c_str(), LF_FACESIZE - 1);
    ASSERT_EQ(Send(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f)), 1);
  }
  // The face over [start, end), or "<mixed>".
  std::wstring Face(long start, long end) {
    const CHARFORMAT2W f = FormatOf(start, end);
    return (f.dwMask & CFM_FACE) ? std::wstring(f.szFaceName) : L"<mixed>";
  }
  // The format at the caret, read without moving it.
  CHARFORMAT2W AtCaret() {
    CHARFORMAT2W f{};
    f.cbSize = sizeof f;
    Send(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
    return f;
  }
};

TEST_F(FormatRunsEdits, AFormatSetAtTheCaretIsWhatTypingThereTakesUntilTheCaretMoves) {
  Start(kRich);
  SetText(L"ab");
  SetSel(2, 2);
  SetFormat(2, 2, CFM_BOLD, CFE_BOLD);
  EXPECT_EQ(Text(), L"ab");
  EXPECT_TRUE(AtCaret().dwEffects & CFE_BOLD) << "the caret reports the format set there";
  Type(L"cd");
  EXPECT_EQ(Bold(0, 2), 0);
  EXPECT_EQ(Bold(2, 4), 1);
  // Set, then the caret goes away and back: dropped.
  SetSel(4, 4);
  SetFormat(4, 4, CFM_ITALIC, CFE_ITALIC);
  Key(VK_LEFT);
  Key(VK_RIGHT);
  EXPECT_FALSE(AtCaret().dwEffects & CFE_ITALIC);
  Type(L"e");
  EXPECT_EQ(Bold(4, 5), 1) << "as the letter before it";
  EXPECT_FALSE(FormatOf(4, 5).dwEffects & CFE_ITALIC);
  // Two formats set at one point add up; a paste there takes them too.
  SetSel(0, 0);
  SetFormat(0, 0, CFM_ITALIC, CFE_ITALIC);
  SetFormat(0, 0, CFM_COLOR, 0, RGB(0, 128, 0));
  PutClipboard(L"XY");
  Key('V', {VK_CONTROL});
  EXPECT_EQ(Text(), L"XYabcde");
  const CHARFORMAT2W pasted = FormatOf(0, 2);
  EXPECT_TRUE((pasted.dwMask & CFM_ITALIC) && (pasted.dwEffects & CFE_ITALIC));
  EXPECT_EQ(pasted.crTextColor, RGB(0, 128, 0));
  EXPECT_FALSE(FormatOf(2, 3).dwEffects & CFE_ITALIC) << "the text after it keeps its own";
}

TEST_F(FormatRunsEdits, AFormatChangeIsOneUndoStepThatPutsTheRunsBackExactly) {
  Start(kRich);
  SetText(L"bold plain");
  SetFormat(0, 4, CFM_BOLD, CFE_BOLD);
  const std::string bolded = StreamOut();
  SetFormat(2, 7, CFM_BOLD | CFM_COLOR, 0, RGB(200, 0, 0));
  const std::string recoloured = StreamOut();
  SetFormat(2, 7, CFM_BOLD, 0);  // changes nothing: no step
  SetSel(1, 1);
  Key('Z', {VK_CONTROL});
  EXPECT_EQ(StreamOut(), bolded);
  EXPECT_EQ(Sel(), (std::pair<long, long>(2, 7))) << "the range it changed is selected again";
  Key('Z', {VK_CONTROL});
  EXPECT_EQ(Bold(0, 10), 0);
  EXPECT_EQ(Text(), L"bold plain") << "the text set by the program is no step";
  EXPECT_EQ(Key('Z', {VK_CONTROL}), S_OK);
  EXPECT_EQ(Text(), L"bold plain");
  Key('Y', {VK_CONTROL});
  EXPECT_EQ(StreamOut(), bolded);
  Key('Y', {VK_CONTROL});
  EXPECT_EQ(StreamOut(), recoloured);
  // All the text at once is one step as well.
  CHARFORMAT2W all{};
  all.cbSize = sizeof all;
  all.dwMask = CFM_UNDERLINE;
  all.dwEffects = CFE_UNDERLINE;
  Send(EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&all));
  EXPECT_NE(StreamOut(), recoloured);
  Key('Z', {VK_CONTROL});
  EXPECT_EQ(StreamOut(), recoloured);
}

// RTF put into the selection is one step whose redo brings the document's
// runs back, not the format of the text before it.
TEST_F(FormatRunsEdits, RtfStreamedIntoTheSelectionIsUndoneAndRedoneWithItsRuns) {
  Start(kRich);
  SetText(L"ab");
  SetSel(1, 1);
  StreamBuffer b{"{\\rtf1{\\b X}{\\i Y}}"};
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&b), 0, &ReadFromBuffer};
  ASSERT_EQ(Send(EM_STREAMIN, SF_RTF | SFF_SELECTION, reinterpret_cast<LPARAM>(&es)), 2);
  EXPECT_EQ(Text(), L"aXYb");
  const std::string streamed = StreamOut();
  Key('Z', {VK_CONTROL});
  EXPECT_EQ(Text(), L"ab");
  Key('Y', {VK_CONTROL});
  EXPECT_EQ(Text(), L"aXYb");
  EXPECT_EQ(StreamOut(), streamed);
  EXPECT_EQ(Bold(1, 2), 1);
}

TEST_F(FormatRunsEdits, RtfFacesComeInFromTheFontTableForEachRun) {
  struct Case {
    const char* rtf;
    const wchar_t* faces[3];  // of "aa", "bb", "cc"
  };
  const Case cases[] = {
      // Font 0 is the field's own face: its text follows the default.
      {"{\\rtf1\\deff0{\\fonttbl{\\f0\\fnil \\u24494?\\u36719?\\u38597?\\u40657?;}{\\f1\\fswiss Arial;}}"
       "aa\\f1 bb{\\f0 cc}}",
       {L"微软雅黑", L"Arial", L"微软雅黑"}},
      // Names in GBK bytes of their character set, panose and alternative
      // names left out, entries without their own groups, \plain back to
      // the default font.
      {"{\\rtf1\\ansi\\deff1{\\fonttbl\\f0\\fcharset134 \\'cb\\'ce\\'cc\\'e5;\\f1\\fnil "
       "{\\*\\panose 02020603050405020304}Times New Roman{\\*\\falt Liberation Serif};}"
       "{\\f0 aa}bb\\f0\\b cc}",
       {L"宋体", L"Times New Roman", L"宋体"}},
      {"{\\rtf1{\\fonttbl{\\f3 Mono;}}\\f3 aa\\plain bb\\f9 cc}", {L"Mono", L"微软雅黑", L"微软雅黑"}},
  };
  for (const Case& c : cases) {
    Start(kRich);
    StreamIn(c.rtf);
    EXPECT_EQ(Text(), L"aabbcc") << c.rtf;
    EXPECT_EQ(Face(0, 2), c.faces[0]) << c.rtf;
    EXPECT_EQ(Face(2, 4), c.faces[1]) << c.rtf;
    EXPECT_EQ(Face(4, 6), c.faces[2]) << c.rtf;
    services->Release();
    services = nullptr;
  }
}

TEST_F(FormatRunsEdits, RtfWithFacesGoesOutAndComesBackTheSame) {
  Start(kRich);
  SetText(L"one two three four");
  SetFace(0, 3, L"DejaVu Serif");
  SetFace(4, 7, L"微软雅黑");  // the field's own face, set on the run
  SetFace(8, 13, L"Odd;Name{x}");
  SetFormat(10, 18, CFM_BOLD, CFE_BOLD);
  const std::string out = StreamOut();
  EXPECT_NE(out.find("{\\fonttbl{\\f0\\fnil \\u24494?"), std::string::npos) << "the field's face first: " << out;
  EXPECT_NE(out.find("DejaVu Serif;}"), std::string::npos) << out;
  SetText(L"");
  StreamIn(out);
  EXPECT_EQ(Text(), L"one two three four");
  EXPECT_EQ(Face(0, 3), L"DejaVu Serif");
  EXPECT_EQ(Face(8, 13), L"Odd;Name{x}");
  EXPECT_EQ(Face(14, 18), L"微软雅黑");
  EXPECT_EQ(Bold(10, 18), 1);
  EXPECT_EQ(StreamOut(), out) << "the runs came back exactly, the face set on a run too";
}

}  // namespace
