// Recording both sources with both waveforms live (started and stopped by
// the Ctrl+F2 hot key), against the recorder alone doing the same job
// without any window.
#include <string>

#include "app_bench.h"

Cost RecorderAlone(AppSession& session) {
  return Reference(session, "recorder alone", {"--alone", std::to_string(session.seconds), session.home + "/alone"});
}

BenchRow RecordingRow(AppSession& session) {
  PressCtrlF2();
  BenchSleep(1.5);  // the devices open, the waveforms start
  const Cost recording = MeasureProcess(session.pid, session.seconds);
  PressCtrlF2();
  BenchSleep(3.0);  // the stop's work
  const Cost alone = RecorderAlone(session);
  return {"recording both sources, both waveforms live", Describe(recording), "recorder alone: " + Describe(alone),
          alone.share > 0 ? recording.share / alone.share : -1, "< 3 %"};
}
