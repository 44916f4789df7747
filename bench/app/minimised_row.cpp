// The same recording with the main window minimised through the window
// manager: nothing can be seen, so nothing of the window should run and it
// should cost what the recorder alone costs.
#include "app_bench.h"
#include "interleaved_reference.h"

BenchRow MinimisedRow(AppSession& session) {
  PressCtrlF2();
  BenchSleep(1.5);
  const bool minimised = MinimiseMainWindow(true);
  BenchSleep(1.0);
  const PairedRuns runs = minimised ? MeasureAgainstRecorderAlone(session) : PairedRuns{};
  MinimiseMainWindow(false);
  BenchSleep(1.0);
  PressCtrlF2();
  BenchSleep(3.0);
  BenchRow row = DescribePairedRuns("the same, main window minimised", runs, "1.05 × the recorder alone at most");
  if (!minimised) row.value = "no main window found to minimise";
  return row;
}
