#include "stop_stall_row.h"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app_bench.h"
#include "support/display/repaint_probe.h"
#include "support/WindowTitles.h"

namespace {

struct Place {
  bool found = false;
  int x = 0, y = 0, width = 0, height = 0;
};

// The viewable window titled `title` within a window manager's frames,
// wider than the tray icon that carries the same title.
Place FindWindow(const std::string& title) {
  Place place;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return place;
  const test_support::TitledWindow window = test_support::FindTitled(d, title);
  if (window.viewable) place = {true, window.x, window.y, window.width, window.height};
  XCloseDisplay(d);
  return place;
}

// The longest wait of the probe over `seconds`, with `during` called after
// `callAfter` seconds (when given).
double Watch(RepaintProbe& probe, double seconds, const std::function<void()>& during = {}, double callAfter = 0) {
  std::atomic<bool> stop{false};
  double longest = -1;
  std::thread watching([&] { longest = probe.Longest(stop); });
  if (during) {
    std::this_thread::sleep_for(std::chrono::duration<double>(callAfter));
    during();
    seconds -= callAfter;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  watching.join();
  return longest;
}

}  // namespace

StopStallRow MeasureStopStall(const std::string& title, const std::function<void()>& stop, double referenceSeconds,
                              double afterSeconds) {
  StopStallRow row;
  const Place main = FindWindow(title);
  if (!main.found) {
    stop();
    return row;
  }
  // A patch of the status line, clear of the waveforms and the buttons.
  RepaintProbe probe(main.x + main.width / 2, main.y + main.height - 30);
  if (!probe.ok()) {
    stop();
    return row;
  }
  row.longestRecordingMs = Watch(probe, referenceSeconds);
  // From a little before the stop, so that a stall that begins at once is
  // seen whole.
  row.longestAtStopMs = Watch(probe, 0.3 + afterSeconds, stop, 0.3);
  return row;
}

BenchRow StopStallBenchRow(AppSession& session) {
  PressCtrlF2();
  BenchSleep(3.0);  // a recording of a few seconds, its devices open
  const StopStallRow stall = MeasureStopStall("Velmora电脑录音软件", PressCtrlF2);
  BenchRow row{"UI thread away from its loop at a stop", "", "", -1, "< 50 ms", ""};
  if (stall.longestAtStopMs < 0 || stall.longestRecordingMs < 0) {
    row.value = "the main window could not be watched";
    return row;
  }
  row.value = std::to_string(static_cast<int>(stall.longestAtStopMs + 0.5)) + " ms";
  row.reference =
      "the recording before it: " + std::to_string(static_cast<int>(stall.longestRecordingMs + 0.5)) + " ms";
  if (stall.longestRecordingMs > 0) row.ratio = stall.longestAtStopMs / stall.longestRecordingMs;
  return row;
}
