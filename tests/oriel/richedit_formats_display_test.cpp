// Character formats of a rich edit in a real window fed by real X keys: a
// format set at the caret is what the next typed letters take, and moving
// the caret drops it; a format change is one undo step that Ctrl+Z and
// Ctrl+Y take back and forth, putting the earlier runs back exactly; the
// faces of runs go out to an RTF file in its font table and come back
// into another field the same.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "control/SRichEdit.h"
#include "host_display_fixture.h"
// After gtest: Xlib's macros clash with its names.
#include <X11/keysym.h>

namespace {

constexpr int kX = 140, kY = 110, kW = 380, kH = 220;

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CHARFORMAT2W Format(DWORD mask, DWORD effects, COLORREF color = 0) {
  CHARFORMAT2W f{};
  f.cbSize = sizeof f;
  f.dwMask = mask;
  f.dwEffects = effects;
  f.crTextColor = color;
  return f;
}

class RichEditFormatsDisplayTest : public HostDisplayTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpHost(
        kX, kY, kW, kH,
        L"<richedit name='r' pos='10,10,370,100' multiLines='1' font='face:宋体,size:16' colorText='#000000'/>"
        L"<richedit name='s' pos='10,110,370,200' multiLines='1' font='face:宋体,size:16' colorText='#000000'/>"));
    ShowFocused();
  }
  SRichEdit* R(const wchar_t* name) { return static_cast<SRichEdit*>(host->FindDescendantByName(name)); }
  void Click(SWindow* w) {
    const RECT rc = w->GetWindowRect();
    moveMouse(kX + rc.right - 8, kY + rc.top + 8);
    pumpFor(30);
    clickButton(1);
    pumpFor(60);
  }
  // Lower-case letters and spaces, key by key.
  void TypeKeys(const char* text) {
    for (const char* c = text; *c; ++c) tapKey(*c == ' ' ? XK_space : XStringToKeysym(std::string(1, *c).c_str()));
  }
  void Chord(KeySym held, KeySym key) {
    pressKey(held);
    tapKey(key);
    releaseKey(held);
  }
  bool TextIs(SRichEdit* e, const std::wstring& text) {
    return pumpUntil([&] { return std::wstring(e->GetText().c_str()) == text; });
  }
  // Keys arrive through the X server: waits until they have moved the selection.
  bool SelIs(SRichEdit* e, long start, long end) {
    return pumpUntil([&] {
      DWORD s = 0, t = 0;
      e->SendSwndMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&t));
      return static_cast<long>(s) == start && static_cast<long>(t) == end;
    });
  }
  void SetAtSelection(SRichEdit* e, CHARFORMAT2W f) {
    ASSERT_EQ(e->SendSwndMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f)), 1);
  }
  // The runs as "length:marks" with b, i, u for the effects, the colour
  // when not the default's and the face when not the field's own. Reads
  // each character's format, so it moves the selection.
  std::vector<std::string> RunsOf(SRichEdit* e) {
    CHARFORMAT2W base{};
    base.cbSize = sizeof base;
    e->SendSwndMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&base));
    std::vector<std::pair<long, std::string>> runs;
    const long length = static_cast<long>(e->GetText().GetLength());
    for (long i = 0; i < length; ++i) {
      e->SendSwndMessage(EM_SETSEL, static_cast<WPARAM>(i), static_cast<LPARAM>(i + 1));
      CHARFORMAT2W f{};
      f.cbSize = sizeof f;
      e->SendSwndMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
      std::string marks;
      if (f.dwEffects & CFE_BOLD) marks += "b";
      if (f.dwEffects & CFE_ITALIC) marks += "i";
      if (f.dwEffects & CFE_UNDERLINE) marks += "u";
      if (f.crTextColor != base.crTextColor) marks += " c" + std::to_string(f.crTextColor);
      if (std::wstring(f.szFaceName) != base.szFaceName) marks += " " + WideToUtf8(f.szFaceName);
      if (!runs.empty() && runs.back().second == marks) ++runs.back().first;
      else runs.emplace_back(1, marks);
    }
    std::vector<std::string> out;
    for (const auto& [n, marks] : runs) out.push_back(std::to_string(n) + ":" + marks);
    return out;
  }
};

using Runs = std::vector<std::string>;

TEST_F(RichEditFormatsDisplayTest, AFormatSetAtTheCaretIsWhatTheNextTypedLettersTake) {
  SRichEdit* r = R(L"r");
  Click(r);
  TypeKeys("ab");
  ASSERT_TRUE(TextIs(r, L"ab"));
  SetAtSelection(r, Format(CFM_BOLD, CFE_BOLD));  // a bold button pressed with nothing selected
  TypeKeys("cd");
  ASSERT_TRUE(TextIs(r, L"abcd"));
  EXPECT_EQ(RunsOf(r), (Runs{"2:", "2:b"}));
  // Set at the end, then the caret steps away and back: dropped.
  tapKey(XK_End);
  ASSERT_TRUE(SelIs(r, 4, 4));
  SetAtSelection(r, Format(CFM_ITALIC, CFE_ITALIC));
  tapKey(XK_Left);
  ASSERT_TRUE(SelIs(r, 3, 3));
  tapKey(XK_Right);
  TypeKeys("e");
  ASSERT_TRUE(TextIs(r, L"abcde"));
  EXPECT_EQ(RunsOf(r), (Runs{"2:", "3:b"})) << "the letter takes the format before it, not the dropped one";
  // Set and typed at once: it adds to the format there and carries on.
  tapKey(XK_End);
  ASSERT_TRUE(SelIs(r, 5, 5));
  SetAtSelection(r, Format(CFM_UNDERLINE, CFE_UNDERLINE));
  TypeKeys("fg");
  ASSERT_TRUE(TextIs(r, L"abcdefg"));
  EXPECT_EQ(RunsOf(r), (Runs{"2:", "3:b", "2:bu"}));
}

TEST_F(RichEditFormatsDisplayTest, CtrlZAndCtrlYTakeAFormatChangeBackAndForthAsOneStep) {
  SRichEdit* r = R(L"r");
  Click(r);
  TypeKeys("bold plain");
  ASSERT_TRUE(TextIs(r, L"bold plain"));
  // "bold" selected by Shift+Right from the start, made bold.
  tapKey(XK_Home);
  for (int k = 0; k < 4; ++k) Chord(XK_Shift_L, XK_Right);
  ASSERT_TRUE(SelIs(r, 0, 4));
  SetAtSelection(r, Format(CFM_BOLD, CFE_BOLD));
  const Runs bolded = RunsOf(r);
  ASSERT_EQ(bolded, (Runs{"4:b", "6:"}));
  // "ld pl" made red and not bold.
  tapKey(XK_Home);
  tapKey(XK_Right);
  tapKey(XK_Right);
  for (int k = 0; k < 5; ++k) Chord(XK_Shift_L, XK_Right);
  ASSERT_TRUE(SelIs(r, 2, 7));
  SetAtSelection(r, Format(CFM_BOLD | CFM_COLOR, 0, RGB(255, 0, 0)));
  const Runs recoloured = RunsOf(r);
  ASSERT_EQ(recoloured, (Runs{"2:b", "5: c255", "3:"}));

  // Each step puts back the selection it was made on; reading the runs
  // leaves the last character selected, so the wait is a real one.
  Chord(XK_Control_L, XK_z);
  ASSERT_TRUE(SelIs(r, 2, 7));
  EXPECT_EQ(RunsOf(r), bolded) << "the runs before the colour, exactly";
  EXPECT_EQ(r->GetText(), SStringW(L"bold plain"));
  Chord(XK_Control_L, XK_z);
  ASSERT_TRUE(SelIs(r, 0, 4));
  EXPECT_EQ(RunsOf(r), (Runs{"10:"}));
  EXPECT_EQ(r->GetText(), SStringW(L"bold plain")) << "each format change is its own step, the typing another";
  Chord(XK_Control_L, XK_z);
  ASSERT_TRUE(TextIs(r, L""));
  Chord(XK_Control_L, XK_y);
  ASSERT_TRUE(TextIs(r, L"bold plain"));
  Chord(XK_Control_L, XK_y);
  ASSERT_TRUE(SelIs(r, 0, 4));
  EXPECT_EQ(RunsOf(r), bolded);
  Chord(XK_Control_L, XK_y);
  ASSERT_TRUE(SelIs(r, 2, 7));
  EXPECT_EQ(RunsOf(r), recoloured);
}

TEST_F(RichEditFormatsDisplayTest, FacesOfRunsGoOutToAnRtfFileAndComeBackTheSame) {
  const std::string dir = ::testing::TempDir();
  const std::string in = dir + "faces_in.rtf", out = dir + "faces_out.rtf", again = dir + "faces_again.rtf";
  // Font 0 is 宋体 in GBK bytes, the fields' own face; font 1 names its
  // panose number, font 2 an alternative.
  {
    std::ofstream f(in, std::ios::binary);
    f << "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
         "{\\f1\\fswiss{\\*\\panose 020b0603030804020204}DejaVu Sans;}"
         "{\\f2\\fmodern DejaVu Sans Mono{\\*\\falt Courier New};}}\n"
         "\\f1 sans \\f2\\b mono\\b0\\f0  song {\\f1\\i sans}}";
  }
  SRichEdit* r = R(L"r");
  SRichEdit* s = R(L"s");
  ASSERT_TRUE(r->LoadRtfFile(Wide(in).c_str()));
  ASSERT_EQ(r->GetText(), SStringW(L"sans mono song sans"));
  const Runs faces = RunsOf(r);
  EXPECT_EQ(faces, (Runs{"5: DejaVu Sans", "4:b DejaVu Sans Mono", "6:", "4:i DejaVu Sans"}));
  ASSERT_TRUE(r->SaveRtfFile(Wide(out).c_str()));
  ASSERT_TRUE(s->LoadRtfFile(Wide(out).c_str()));
  EXPECT_EQ(s->GetText(), r->GetText());
  EXPECT_EQ(RunsOf(s), faces);
  ASSERT_TRUE(s->SaveRtfFile(Wide(again).c_str()));
  EXPECT_EQ(ReadFile(again), ReadFile(out)) << "written, read and written again: the same document";
}

// Saved into a folder others may write: a link planted under a temporary's
// name is never written through, a link at the path itself keeps its place
// and its target takes the document, and nothing is left beside it.
TEST_F(RichEditFormatsDisplayTest, SavingAnRtfFileWritesThroughNoPlantedLink) {
  const std::string dir = ::testing::TempDir() + "rtf-shared-" + std::to_string(getpid()) + "/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string victim = dir + "victim.txt", doc = dir + "doc.rtf", real = dir + "real.rtf";
  std::ofstream(victim) << "keep";
  // The names a save could pick without a random part.
  for (const std::string& planted : {doc + ".tmp", dir + ".doc.tmp", dir + ".doc.rtf.tmp"})
    std::filesystem::create_symlink(victim, planted);
  SRichEdit* r = R(L"r");
  r->SetText(L"plain words");
  ASSERT_TRUE(r->SaveRtfFile(Wide(doc).c_str()));
  EXPECT_EQ(ReadFile(victim), "keep");
  EXPECT_NE(ReadFile(doc).find("plain words"), std::string::npos);
  EXPECT_FALSE(std::filesystem::is_symlink(doc));

  // A link at the path: the link stays, its target takes the document.
  std::ofstream(real) << "old";
  const std::string linked = dir + "linked.rtf";
  std::filesystem::create_symlink(real, linked);
  ASSERT_TRUE(r->SaveRtfFile(Wide(linked).c_str()));
  EXPECT_TRUE(std::filesystem::is_symlink(linked));
  EXPECT_NE(ReadFile(real).find("plain words"), std::string::npos);

  // Only what was there, and the two documents.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".doc.rtf.tmp", ".doc.tmp", "doc.rtf", "doc.rtf.tmp", "linked.rtf",
                                             "real.rtf", "victim.txt"}));
  std::filesystem::remove_all(dir);
}

}  // namespace
