// Starting a recording of the program run as its own process, as its user
// does: the output settings written before it starts, then the start/stop
// hot key (Ctrl+F2) until a file appears.
#pragma once

#include <string>

#include "base/CodePage.h"
#include "base/FileIni.h"
#include "logic/DataFiles.h"
#include "support/windows/program_recordings.h"
// Last: Xlib's macros (Status, None, Bool) would rename the program's names.
#include "program_process.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace recording_start {

// The sources a recording takes (the settings' output_device).
constexpr int kSystemSound = 1;  // where the tests' tone plays
constexpr int kBothSources = 2;  // the system sound and the microphone, as by default

// Writes the program's output settings: `format` (0 mp3, 1 wav, ... as the
// settings number them) from `device` into `dir`.
inline void SeedOutput(int format, int device, const std::string& dir) {
  CFileIni ini;
  ini.SetFile(GetOutputIniPath().c_str());
  ini.SetSection(L"OUTPUT");
  ini.WriteInt(L"output_format", format);
  ini.WriteInt(L"output_device", device);
  ini.WriteString(L"output_dir", Utf8ToWide(dir + "/").c_str());
}

// Ctrl+F2, the start/stop hot key, on `display` (the test's own by default;
// a program on an X server of its own is given that one).
// The four events go to the server together: sent one at a time, a loaded
// machine could keep the test from sending the release for longer than the
// server's auto-repeat delay, and the server then pressed F2 again for it
// (a second press, which stopped the recording just started).
inline void PressStartStop(Display* display = userDisplay()) {
  const auto key = [display](KeySym sym, bool press) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), press ? True : False, CurrentTime);
  };
  key(XK_Control_L, true);
  key(XK_F2, true);
  key(XK_F2, false);
  key(XK_Control_L, false);
  XSync(display, False);
}

// Starts a recording of `program` with the hot key on `display`; the file
// it writes, or "" (a failure added that says what was waited for) when
// none appeared. The program registers its keys before it maps the main
// window: a press made while that window is viewable is handled, however
// long a loaded machine takes to get to it, so it is made once, when the
// window shows. Both waits go on while the program is alive and working
// (WaitOnProgress), not for a fixed time.
inline std::string StartRecordingInto(program_process::Program& program, const std::string& dir,
                                      Display* display = userDisplay()) {
  const ::testing::AssertionResult up = program_process::WaitOnProgress(
      program, [&] { return test_support::FindTitled(display, program_process::kMainTitle).viewable; },
      "the main window to show before the start key");
  if (!up) {
    ADD_FAILURE() << up.message();
    return "";
  }
  PressStartStop(display);
  std::string file;
  const ::testing::AssertionResult made = program_process::WaitOnProgress(
      program,
      [&] {
        const auto files = program_recordings::FilesIn(dir);
        if (!files.empty()) file = files.front();
        return !files.empty();
      },
      "a recording's file in " + dir + " after the start key");
  if (!made) ADD_FAILURE() << made.message();
  return file;
}

}  // namespace recording_start
