// The program while another X client holds Ctrl+F2, its default
// start-or-stop key, as a window manager that binds Ctrl+F1 to F4 to its
// workspaces does: the registration fails, the log names the key, the
// start tells the user in a line of the main window (no dialog: the window
// takes a click at once), a later start with the same keys held says
// nothing again, the buttons' texts name no key that does not work, and
// the settings page marks that field (red, with the note under the fields)
// and no other, until another key is chosen for it.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/FileIni.h"
#include "logic/DataFiles.h"
#include "support/audio/pulse_tools_helper.h"
#include "app_fixture.h"
#include "desktop_session.h"
#include "program_process.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include <X11/keysym.h>

namespace {

using namespace program_process;

// Holds Ctrl+F2 on the root window, with and without the lock modifiers,
// on the test's own connection, as a window manager holds its keys.
class KeyHolder {
 public:
  KeyHolder() {
    Display* d = userDisplay();
    code_ = XKeysymToKeycode(d, XK_F2);
    for (unsigned int locks : kLocks)
      XGrabKey(d, code_, ControlMask | locks, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
  }
  ~KeyHolder() {
    Display* d = userDisplay();
    for (unsigned int locks : kLocks) XUngrabKey(d, code_, ControlMask | locks, DefaultRootWindow(d));
    XSync(d, False);
  }

 private:
  static constexpr unsigned int kLocks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
  KeyCode code_ = 0;
};

// Pixels of the program's red (#DD2421, lighter at a letter's edges) in a
// rectangle of the screen.
int RedPixels(int x, int y, int w, int h) {
  Display* d = userDisplay();
  XImage* image =
      XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!image) return -1;
  int red = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const unsigned long p = XGetPixel(image, i, j);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      red += r > 0xB0 && g < 0x90 && b < 0x90;
    }
  XDestroyImage(image);
  return red;
}

// Red pixels of the notice line, under the main window's caption.
int NoticePixels() {
  const Geometry main = Find(kMainTitle);
  return RedPixels(main.x + 10, main.y + 46, 560, 40);
}

// A real click on "录音列表" (its place in the 760 x 640 main layout at
// 100 %): whether the list of recordings came up, as at once as the
// window handles a click.
bool ListOpensOnAClick() {
  const Geometry main = Find(kMainTitle);
  ClickAt(main.x + 698, main.y + 555);
  return WaitFor([] { return Find("文件列表").viewable; }, 8000);
}

TEST(ProgramTakenHotKey, AKeyAnotherClientHoldsIsLoggedToldInTheWindowAndMarkedOnTheSettingsPage) {
  ASSERT_NE(userDisplay(), nullptr);
  const VanishingWindowsAllowed vanishingWindowsAllowed;
  // The default keys: Ctrl+F1 to Ctrl+F4.
  std::filesystem::remove(WideToUtf8(GetMoreIniPath()));
  ScopedDesktop desktop(false);
  ASSERT_TRUE(desktop.running()) << "openbox runs";
  const KeyHolder holder;
  const std::string log = std::string(std::getenv("HOME")) + "/taken-hotkey.log";
  Program program(log);
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(MainWindowUp(program));

  // Told at the start, in the main window.
  ASSERT_TRUE(WaitFor([] { return NoticePixels() > 50; }, 10000)) << "no notice at the start\n" << program.Log();
  EXPECT_NE(program.Log().find("the hot key Ctrl+F2 (开始/停止录制) cannot be registered: another program holds it"),
            std::string::npos)
      << program.Log();
  EXPECT_EQ(program.Log().find("Ctrl+F1"), std::string::npos) << "only the held key is named\n" << program.Log();
  EXPECT_FALSE(Find("提示").viewable) << "a dialog for it";
  // The window is not held up by it.
  EXPECT_TRUE(ListOpensOnAClick()) << "the main window did not take the click";
  tapKey(XK_Escape);
  ASSERT_TRUE(WaitFor([] { return !Find("文件列表").viewable; }, 5000)) << "Esc closed the list";

  ASSERT_TRUE(OpenSettings()) << "the settings dialog opens";
  const Geometry dialog = Find(kSettingsTitle);
  ClickAt(dialog.x + 60, dialog.y + 94);  // the "快捷键" page
  // The fields' middles in the 510 x 350 dialog: 69 open main, 111 start
  // or stop, 153 pause, 195 floating window; the note below them.
  const auto field = [&](int middle) { return RedPixels(dialog.x + 274, dialog.y + middle - 10, 200, 20); };
  EXPECT_TRUE(WaitFor([&] { return field(111) > 20; }, 5000)) << "the start-or-stop field is not red";
  EXPECT_EQ(field(69), 0) << "the open-main field is red";
  EXPECT_EQ(field(153), 0) << "the pause field is red";
  const auto note = [&] { return RedPixels(dialog.x + 140, dialog.y + 225, 360, 50); };
  EXPECT_GT(note(), 50) << "no note under the fields";
  // Another key for it, one nobody holds: the mark, the note and the
  // window's notice go.
  ClickAt(dialog.x + 377, dialog.y + 111);
  int status = 0;
  RunCommand({"xdotool", "key", "--delay", "0", "ctrl+F9"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(WaitFor([&] { return field(111) == 0 && note() == 0; }, 5000))
      << "still marked: field " << field(111) << ", note " << note();
  tapKey(XK_Escape);
  ASSERT_TRUE(WaitFor([] { return !Find(kSettingsTitle).viewable; }, 5000)) << "Esc closed the dialog";
  EXPECT_TRUE(WaitFor([] { return NoticePixels() == 0; }, 5000)) << "the notice stayed";
  program.Signal(SIGTERM);
  EXPECT_TRUE(program.EndsCleanly()) << program.HowItEnded();
}

// A desktop that holds the key holds it at every start, a login too: told
// once, the next start with the same keys held says nothing and the main
// window takes a click at once.
TEST(ProgramTakenHotKey, TheSameHeldKeysAreToldOnceNotAtEveryStart) {
  ASSERT_NE(userDisplay(), nullptr);
  const VanishingWindowsAllowed vanishingWindowsAllowed;
  std::filesystem::remove(WideToUtf8(GetMoreIniPath()));
  ScopedDesktop desktop(false);
  ASSERT_TRUE(desktop.running()) << "openbox runs";
  const KeyHolder holder;
  const std::string home = std::getenv("HOME");
  {
    Program first(home + "/first.log");
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(MainWindowUp(first));
    ASSERT_TRUE(WaitFor([] { return NoticePixels() > 50; }, 10000)) << "no notice at the first start";
    first.Signal(SIGTERM);
    ASSERT_TRUE(first.EndsCleanly()) << first.HowItEnded();
  }
  CFileIni ini;
  ini.SetFile(GetMoreIniPath().c_str());
  ini.SetSection(L"HotKey");
  EXPECT_EQ(WideToUtf8(ini.ReadString(L"hotkey_taken_told", L"")), "1:2+113") << "the set told is remembered";

  Program second(home + "/second.log");
  ASSERT_TRUE(second.Started());
  ASSERT_TRUE(MainWindowUp(second));
  // The notice would be asked for before the loop ran: a click handled
  // comes after it.
  EXPECT_TRUE(ListOpensOnAClick()) << "the main window did not take the click at once";
  EXPECT_FALSE(Find("提示").viewable) << "a dialog again";
  EXPECT_EQ(NoticePixels(), 0) << "the notice again";
  EXPECT_NE(second.Log().find("the hot key Ctrl+F2 (开始/停止录制) cannot be registered"), std::string::npos)
      << "still logged at each start\n"
      << second.Log();
  second.Signal(SIGTERM);
  EXPECT_TRUE(second.EndsCleanly()) << second.HowItEnded();
}

// In the window: the texts under 开始 and 停止 name no key that does not
// work; the others' keys stay named.
class TakenHotKeyInWindow : public AppTest {
 protected:
  void SetUp() override {
    std::filesystem::remove(WideToUtf8(GetMoreIniPath()));
    holder = std::make_unique<KeyHolder>();
    AppTest::SetUp();
  }
  void TearDown() override {
    AppTest::TearDown();
    holder.reset();
  }
  std::unique_ptr<KeyHolder> holder;
};

TEST_F(TakenHotKeyInWindow, TheButtonsNameOnlyKeysThatWork) {
  ASSERT_TRUE(pumpUntil([&] { return TextOf(L"txt_state") == L"开始"; })) << WideToUtf8(TextOf(L"txt_state"));
  EXPECT_EQ(TextOf(L"txt_end"), L"停止");
  ORIEL::SWindow* notice = Element(L"wnd_hotkey_notice");
  ASSERT_NE(notice, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return notice->IsVisible(TRUE) != FALSE; }));
  EXPECT_NE(TextOf(L"txt_hotkey_notice").find(L"开始/停止录制：Ctrl+F2"), std::wstring::npos);
  // The pause key works: a recording names it under 暂停.
  Click(L"rb_speaker", 8);
  audio_test::TonePlayer tone("speakers", 440, 0.5);
  ASSERT_TRUE(tone.Started());
  ASSERT_TRUE(KeptSystemSoundHeard()) << "the tone never reached the kept system sound";
  Click(L"btn_start");
  ASSERT_TRUE(pumpUntil([&] { return Recording(); }, 10000));
  EXPECT_TRUE(pumpUntil([&] { return TextOf(L"txt_state") == L"暂停\nCtrl+F3"; })) << WideToUtf8(TextOf(L"txt_state"));
  // Closed by its button, the notice goes.
  Click(L"btn_hotkey_notice_close");
  EXPECT_TRUE(pumpUntil([&] { return !notice->IsVisible(TRUE); }));
  ASSERT_TRUE(HeardSourceAudio()) << "the tone never reached the recording";
  Click(L"btn_stop");
  EXPECT_TRUE(pumpUntil([&] { return !Recording(); }, 15000));
}

}  // namespace
