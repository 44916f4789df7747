// The same recording with another client's window laid over the whole
// screen, main window included: as minimised, nothing of it can be seen.
#include "app_bench.h"
#include "interleaved_reference.h"

BenchRow CoveredRow(AppSession& session) {
  PressCtrlF2();
  BenchSleep(1.5);
  PairedRuns runs;
  bool covered = false;
  {
    ScreenCover cover;
    covered = cover.Placed();
    BenchSleep(1.0);
    if (covered) runs = MeasureAgainstRecorderAlone(session);
  }
  BenchSleep(1.0);
  PressCtrlF2();
  BenchSleep(3.0);
  BenchRow row = DescribePairedRuns("the same, main window covered", runs, "1.05 × the recorder alone at most");
  if (!covered) row.value = "no window could be laid over the screen";
  return row;
}
