// A desktop ending the session (SIGTERM, SIGHUP) or Ctrl+C in a terminal
// (SIGINT) ends the program as "退出主程序" does, so that its settings,
// recordings and timer tasks are saved: a watcher thread takes the signal
// and posts the exit command to the main window. A process still there a
// while after the signal (its main thread held up, say by an X server that
// stopped answering) ends without the rest of its orderly end; a recording
// it was making is then taken up by the next start, as after a crash.
#pragma once

#include "win32/windows.h"

// Installs the signals' handler and starts the watcher; once per process.
void WatchExitSignals();
// How long the orderly end may take after an exit signal.
constexpr int kExitSignalGraceSeconds = 15;
// The window the exit command goes to (null: none yet, or none any more).
// A signal that came before the window is delivered when it is set.
void SetExitSignalTarget(HWND main);
