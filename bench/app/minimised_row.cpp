// The same recording with the main window minimised through the window
// manager: nothing is drawn or painted, so it should cost what the
// recorder alone costs.
#include <string>

#include "app_bench.h"

Cost RecorderAlone(AppSession& session);

BenchRow MinimisedRow(AppSession& session) {
  PressCtrlF2();
  BenchSleep(1.5);
  const bool minimised = MinimiseMainWindow(true);
  BenchSleep(1.0);
  const Cost recording = MeasureProcess(session.pid, session.seconds);
  MinimiseMainWindow(false);
  BenchSleep(1.0);
  PressCtrlF2();
  BenchSleep(3.0);
  const Cost alone = RecorderAlone(session);
  return {"the same, main window minimised",
          minimised ? Describe(recording) : "no main window found to minimise",
          "recorder alone: " + Describe(alone), minimised && alone.share > 0 ? recording.share / alone.share : -1,
          "no more than the recorder alone"};
}
