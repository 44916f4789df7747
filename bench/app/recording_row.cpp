// Recording both sources with both waveforms live (started and stopped by
// the Ctrl+F2 hot key), against the recorder alone doing the same job
// without any window over the same seconds.
#include "app_bench.h"
#include "interleaved_reference.h"

BenchRow RecordingRow(AppSession& session) {
  PressCtrlF2();
  BenchSleep(1.5);  // the devices open, the waveforms start
  const PairedRuns runs = MeasureAgainstRecorderAlone(session);
  PressCtrlF2();
  BenchSleep(3.0);  // the stop's work
  return DescribePairedRuns("recording both sources, both waveforms live", runs, "1.3 × the recorder alone at most");
}
