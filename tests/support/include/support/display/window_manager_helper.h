// A window manager (openbox) on the test display for one test: started and
// waited for until it takes windows, stopped afterwards with the root's
// traces of it removed, so later tests see a bare display again. And the
// pieces of that, for a test that runs a whole desktop.
#pragma once

#include <sys/types.h>

#include <initializer_list>

#include "support/Process.h"

// Starts `args` (the program looked up in PATH) with its output thrown
// away; not Started() when it could not start. It runs on after the thread
// that started it, until it is stopped or its owner goes.
test_support::Process SpawnQuietly(std::initializer_list<const char*> args);

// Whether a window manager has named itself on the root
// (_NET_SUPPORTING_WM_CHECK); it does so a moment before it takes windows.
bool WindowManagerNamedItself();

// Ends the window manager (nothing when it is not running) and removes its
// traces from the root.
void StopWindowManager(test_support::Process& manager);

class ScopedWindowManager {
 public:
  ScopedWindowManager();
  ~ScopedWindowManager();
  ScopedWindowManager(const ScopedWindowManager&) = delete;
  ScopedWindowManager& operator=(const ScopedWindowManager&) = delete;
  // False when it did not start or took no window in time.
  bool running() const { return running_; }
  pid_t pid() const { return manager_.Pid(); }

 private:
  test_support::Process manager_;
  bool running_ = false;
};
