// The program as its own process while another X client holds Ctrl+F2,
// its default start-or-stop key, as a window manager that binds Ctrl+F1 to
// F4 to its workspaces does: the registration fails, the log names the
// key, the start tells the user, and the settings page marks that field
// (red, with the note under the fields) and no other, until another key
// is chosen for it.
#include <gtest/gtest.h>

#include <filesystem>

#include "logic/DataFiles.h"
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

TEST(ProgramTakenHotKey, AKeyAnotherClientHoldsIsLoggedToldAndMarkedOnTheSettingsPage) {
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
  ASSERT_TRUE(MainWindowUp());

  // Told once, at the start, over the main window.
  ASSERT_TRUE(WaitFor([] { return Find("提示").viewable; }, 10000)) << "no tip at the start\n" << program.Log();
  EXPECT_NE(program.Log().find("the hot key Ctrl+F2 (开始/停止录制) cannot be registered: another program holds it"),
            std::string::npos)
      << program.Log();
  EXPECT_EQ(program.Log().find("Ctrl+F1"), std::string::npos) << "only the held key is named\n" << program.Log();
  // Esc goes where the server's focus is: to the tip, once it has it.
  EXPECT_TRUE(WaitFor(
      [] {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(userDisplay(), &focus, &revert);
        return focus != 0 && focus == Find("提示").xid;
      },
      5000))
      << "the tip has no focus";
  tapKey(XK_Escape);
  ASSERT_TRUE(WaitFor([] { return !Find("提示").viewable; }, 5000)) << "Esc closed the tip";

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
  // Another key for it, one nobody holds: the mark and the note go.
  ClickAt(dialog.x + 377, dialog.y + 111);
  int status = 0;
  RunCommand({"xdotool", "key", "--delay", "0", "ctrl+F9"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(WaitFor([&] { return field(111) == 0 && note() == 0; }, 5000))
      << "still marked: field " << field(111) << ", note " << note();
  tapKey(XK_Escape);
  ASSERT_TRUE(WaitFor([] { return !Find(kSettingsTitle).viewable; }, 5000)) << "Esc closed the dialog";
  program.Signal(SIGTERM);
  EXPECT_TRUE(program.EndsCleanly()) << program.HowItEnded();
}

}  // namespace
