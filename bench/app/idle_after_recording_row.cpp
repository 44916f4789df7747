// The program idle again after the recordings of the rows before: their
// rows are in the lists now, and nothing the recording started may keep
// running.
#include <string>

#include "app_bench.h"

BenchRow IdleAfterRecordingRow(AppSession& session) {
  BenchSleep(2.0);  // the last stop's work
  const Cost idle = MeasureProcess(session.pid, session.seconds);
  const Cost bare = Reference(session, "bare loop", {"--wakes", std::to_string(session.seconds)});
  return {"idle after the recordings, their rows listed", Describe(idle), "bare 64 Hz loop: " + Describe(bare),
          bare.share > 0 ? idle.share / bare.share : -1,  "< 0.5 %",      ""};
}
