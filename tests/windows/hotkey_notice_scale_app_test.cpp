// The held-key notice beside the recording page on a desktop that holds
// Ctrl+F1 to Ctrl+F4 (a window manager's workspace keys): at 100 % here,
// at 150 % and 200 % in children on X servers of their own. The notice
// and the page share the window with no control outside its parent or
// over a sibling, the notice's every line is drawn, and no key name is
// broken over two lines.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/CodePage.h"
#include "control/SStatic.h"
#include "core/SWndTextMeasure.h"
#include "logic/DataFiles.h"
#include "app_fixture.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "program_process.h"

using namespace ORIEL;

namespace {

using program_process::ChildDpi;

// In a child: the X server with the child's DPI, for the whole run.
[[maybe_unused]] const auto* const kServer = ::testing::AddGlobalTestEnvironment(new program_process::ScaledServer);

// Each scale in an X server of its own.
TEST(HotKeyNoticeScaled, At150Percent) {
  if (ChildDpi()) GTEST_SKIP() << "a child runs the checks";
  program_process::RunAtScale("HotKeyNotice.*", "144");
}

TEST(HotKeyNoticeScaled, At200Percent) {
  if (ChildDpi()) GTEST_SKIP() << "a child runs the checks";
  program_process::RunAtScale("HotKeyNotice.*", "192");
}

// Ctrl+F1 to Ctrl+F4 held on the root window, with and without the lock
// modifiers, on the test's own connection, as the window manager holds them.
class HeldWorkspaceKeys {
 public:
  HeldWorkspaceKeys() {
    Display* d = userDisplay();
    for (KeySym key : kKeys)
      for (unsigned int locks : kLocks)
        XGrabKey(d, XKeysymToKeycode(d, key), ControlMask | locks, DefaultRootWindow(d), False, GrabModeAsync,
                 GrabModeAsync);
    XSync(d, False);
  }
  ~HeldWorkspaceKeys() {
    Display* d = userDisplay();
    for (KeySym key : kKeys)
      for (unsigned int locks : kLocks)
        XUngrabKey(d, XKeysymToKeycode(d, key), ControlMask | locks, DefaultRootWindow(d));
    XSync(d, False);
  }

 private:
  static constexpr KeySym kKeys[] = {XK_F1, XK_F2, XK_F3, XK_F4};
  static constexpr unsigned int kLocks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
};

std::string Describe(SWindow* w) {
  const RECT r = w->GetWindowRect();
  std::ostringstream out;
  out << WideToUtf8(w->GetObjectClass()) << " \"" << WideToUtf8(std::wstring(w->GetName().c_str())) << "\" (" << r.left
      << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
  return out.str();
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool Overlap(const RECT& a, const RECT& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Under `w`, every shown window with room lies inside its parent and
// over none of its shown siblings; what does not, one per line.
void FindMisplaced(SWindow* w, std::vector<std::string>* faults) {
  std::vector<SWindow*> shown;
  for (SWindow* c = w->GetRelative(GSW_FIRSTCHILD); c; c = c->GetRelative(GSW_NEXTSIBLING))
    if (c->IsVisible() && !Empty(c->GetWindowRect())) shown.push_back(c);
  for (size_t i = 0; i < shown.size(); ++i) {
    if (!Inside(shown[i]->GetWindowRect(), w->GetWindowRect()))
      faults->push_back(Describe(shown[i]) + " outside " + Describe(w));
    for (size_t j = i + 1; j < shown.size(); ++j)
      if (Overlap(shown[i]->GetWindowRect(), shown[j]->GetWindowRect()))
        faults->push_back(Describe(shown[i]) + " over " + Describe(shown[j]));
    FindMisplaced(shown[i], faults);
  }
}

// The bands of rows holding the notice's red (#DD2421, lighter at a
// letter's edges) in a picture `width` pixels wide: one per line drawn.
int RedBands(const std::vector<unsigned long>& pixels, int width) {
  int bands = 0;
  bool inBand = false;
  for (size_t row = 0; width > 0 && (row + 1) * static_cast<size_t>(width) <= pixels.size(); ++row) {
    bool red = false;
    for (int x = 0; x < width && !red; ++x) {
      const unsigned long p = pixels[row * static_cast<size_t>(width) + static_cast<size_t>(x)];
      red = ((p >> 16) & 0xFF) > 0xB0 && ((p >> 8) & 0xFF) < 0x90 && (p & 0xFF) < 0x90;
    }
    bands += red && !inBand;
    inBand = red;
  }
  return bands;
}

// Records the lines a multi-line text draws.
class LineRecorder : public SStatic {
 public:
  LineRecorder() { ApplyAttribute(SStringW(L"multiLines"), SStringW(L"1"), TRUE); }
  void DrawTextLine(IRenderTarget* rt, const SStringW& text, int first, int count, RECT* rc, UINT format) override {
    lines.emplace_back(text.Mid(first, count).c_str());
    SStatic::DrawTextLine(rt, text, first, count, rc, format);
  }
  std::vector<std::wstring> lines;
};

class HotKeyNotice : public AppTest {
 protected:
  void SetUp() override {
    std::filesystem::remove(WideToUtf8(GetMoreIniPath()));
    held = std::make_unique<HeldWorkspaceKeys>();
    AppTest::SetUp();
  }
  void TearDown() override {
    AppTest::TearDown();
    held.reset();
  }
  std::unique_ptr<HeldWorkspaceKeys> held;
};

TEST_F(HotKeyNotice, FitsBesideTheRecordingPageWithItsWholeTextAndNoKeySplit) {
  SWindow* notice = Element(L"wnd_hotkey_notice");
  auto* text = dynamic_cast<SStatic*>(Element(L"txt_hotkey_notice"));
  ASSERT_NE(notice, nullptr);
  ASSERT_NE(text, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return notice->IsVisible(TRUE) != FALSE; })) << "no notice of the held keys";
  const SStringW told = text->GetText();
  for (const wchar_t* key : {L"Ctrl+F1", L"Ctrl+F2", L"Ctrl+F3", L"Ctrl+F4"})
    EXPECT_NE(std::wstring(told.c_str()).find(key), std::wstring::npos) << WideToUtf8(key) << " not named";
  // The page with its two rows: a recording of both sources.
  Bll().GetOutput().output_device = 2;
  Bll().GetOutput().output_format = 0;
  Bll().GetOutput().output_quality = 320;
  Bll().GetOutput().output_samplerate = 44100;
  Main().RefreshVolumeState(Bll().GetOutput());
  Click(L"btn_start");
  ASSERT_TRUE(pumpUntil([&] { return Recording() && Page() == 1; }, 10000)) << "no recording page";
  ASSERT_TRUE(WaitPainted(Hwnd()));

  std::vector<std::string> faults;
  FindMisplaced(static_cast<SWindow*>(&Main()), &faults);
  std::string all;
  for (const std::string& f : faults) all += "\n  " + f;
  EXPECT_TRUE(faults.empty()) << "at " << program_process::Scale() << " %:" << all;
  const RECT noticeRect = notice->GetWindowRect();
  const RECT tabRect = Element(L"tab_devInfo")->GetWindowRect();
  EXPECT_LE(noticeRect.bottom, tabRect.top) << Describe(notice) << " and " << Describe(Element(L"tab_devInfo"));

  // The lines the text is drawn in, in its font in its rectangle, and
  // those it makes with room for all: the same, and each key name on one
  // line.
  IRenderTarget* rt = CreateMeasuringTarget(text);
  ASSERT_NE(rt, nullptr);
  const UINT format = text->GetStyle().GetDrawTextFormat();
  LineRecorder inPlace, unbounded;
  RECT textRect = text->TextRectangle();
  inPlace.DrawTextBlock(rt, told, &textRect, format);
  RECT tall = text->TextRectangle();
  tall.bottom = tall.top + 100000;
  unbounded.DrawTextBlock(rt, told, &tall, format);
  rt->Release();
  std::string shown;
  for (const std::wstring& l : unbounded.lines) shown += "\n  " + WideToUtf8(l);
  ASSERT_FALSE(unbounded.lines.empty());
  EXPECT_EQ(inPlace.lines, unbounded.lines) << "the text needs" << shown;
  for (const wchar_t* key : {L"Ctrl+F1", L"Ctrl+F2", L"Ctrl+F3", L"Ctrl+F4"})
    EXPECT_TRUE(std::any_of(unbounded.lines.begin(), unbounded.lines.end(),
                            [&](const std::wstring& l) { return l.find(key) != std::wstring::npos; }))
        << WideToUtf8(key) << " broken over two lines:" << shown;
  // And on the screen: a band of red for each of those lines.
  const RECT drawn = text->GetWindowRect();
  EXPECT_EQ(RedBands(ScreenArea(L"txt_hotkey_notice"), drawn.right - drawn.left),
            static_cast<int>(unbounded.lines.size()))
      << "lines:" << shown;
  Click(L"btn_stop");
  EXPECT_TRUE(pumpUntil([&] { return !Recording(); }, 15000));
}

}  // namespace
