#include "desktop_session.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "support/display/display_helper.h"
#include "support/display/window_manager_helper.h"
#include "support/Wait.h"

using test_support::WaitUntil;

namespace {

// Window managers and trays take their time: no need to ask often.
constexpr std::chrono::milliseconds kStep(50);

}  // namespace

bool TrayOwned() {
  Display* d = userDisplay();
  char name[64];
  std::snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", DefaultScreen(d));
  return XGetSelectionOwner(d, XInternAtom(d, name, False)) != 0;
}

ScopedDesktop::ScopedDesktop(bool tray, const char* edge, bool bottomStrut) {
  if (!userDisplay()) return;
  windowManager_ = SpawnQuietly({"openbox"});
  if (!windowManager_.Started() || !WaitUntil(WindowManagerNamedItself, std::chrono::seconds(15), kStep)) return;
  // The manager names itself a moment before it manages windows.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (tray) {
    // At the bottom, as a task bar: it reserves its strip of the screen.
    const bool strut = std::string(edge) == "bottom" && bottomStrut;
    tray_ = SpawnQuietly({"trayer", "--edge", edge, "--align", "right", "--widthtype", "request", "--height", "24",
                          "--SetDockType", "true", "--SetPartialStrut", strut ? "true" : "false", "--expand", "true",
                          "--transparent", "false", "--tint", "0x00FF00"});
    if (!tray_.Started() || !WaitUntil(TrayOwned, std::chrono::seconds(15), kStep)) return;
  }
  running_ = true;
}

void ScopedDesktop::StopTray() {
  tray_.Stop();
  WaitUntil([] { return !TrayOwned(); }, std::chrono::seconds(5), kStep);
}

ScopedDesktop::~ScopedDesktop() {
  tray_.Stop();
  StopWindowManager(windowManager_);
}
