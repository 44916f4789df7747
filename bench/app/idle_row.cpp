// The program idle with its main window up, against a bare loop that only
// wakes as often as the program's most frequent timer could.
#include <string>

#include "app_bench.h"

BenchRow IdleRow(AppSession& session) {
  const Cost idle = MeasureProcess(session.pid, session.seconds);
  const Cost bare = Reference(session, "bare loop", {"--wakes", std::to_string(session.seconds)});
  return {"idle, main window up",
          Describe(idle),
          "bare 64 Hz loop: " + Describe(bare),
          bare.share > 0 ? idle.share / bare.share : -1,
          "< 0.5 %",
          ""};
}
