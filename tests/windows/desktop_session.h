// A desktop on the test's X display for the program's own process: a
// window manager (openbox) and a system-tray manager (trayer), started as a
// session starts them and stopped at the end with the root's traces of the
// window manager removed, so later tests see a bare display again.
#pragma once

#include <string>

#include "support/Process.h"

class ScopedDesktop {
 public:
  // `tray`: whether a tray manager runs beside the window manager, as a
  // panel along the screen's `edge` ("top" or "bottom"). A panel at the
  // bottom reserves its strip of the screen (a strut) as a task bar does,
  // unless `bottomStrut` is false.
  explicit ScopedDesktop(bool tray = true, const char* edge = "top", bool bottomStrut = true);
  ~ScopedDesktop();
  ScopedDesktop(const ScopedDesktop&) = delete;
  ScopedDesktop& operator=(const ScopedDesktop&) = delete;
  // False when a part did not start or did not take its place in time.
  bool running() const { return running_; }
  // Ends the tray manager alone (its icons go with it).
  void StopTray();

 private:
  test_support::Process windowManager_;
  test_support::Process tray_;
  bool running_ = false;
};

// Whether some client owns the screen's system-tray selection.
bool TrayOwned();
