// The program's costs as a user's desktop sees them: the quorvale process
// under a window manager (openbox, started for the run when none runs),
// each measure printed beside its reference measured in the same run, as
// a ratio. What a wake-up or a recording costs differs a lot between
// machines, and between hours on a virtual one, and the ratio moves with
// them too (the recorder alone's own cost grows under load): the recording
// rows also give what the window adds as a share of one core.
//
//   main_window_bench [seconds]   (default 30; needs DISPLAY and PULSE_SERVER)
//   main_window_bench --startup [recordings] [runs]   (only the start-up row)
//   main_window_bench --rows recording,minimised [seconds]   (only those rows,
//       in their usual order; names: memory idle recording minimised covered
//       stop idle-after; no start-up row)
//   main_window_bench --stops-loaded [loops] [stops]   (the stop rows alone,
//       the program held to cores 0 and 1 with `loops` busy loops there,
//       default 4, over `stops` stops, default 20: the window thread's
//       longest stall at a stop on a loaded machine; the window manager
//       and the watch are not held there)
//
// The recording rows run the recorder alone (this bench again) beside the
// program over the same seconds and read both over three windows: each
// prints the medians and the ratio's min and max (interleaved_reference.h).
//
// The program runs with a fresh home folder, so it starts from its default
// settings: both sources, mp3 at 320 kbit/s, 44100 Hz stereo, every online
// service off. Each row is a function of its own file (app_bench.h); they
// run in the order of kRows on one run of the program.
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/TonePlayer.h"
#include "app_bench.h"
#include "busy_load.h"
#include "figure_line.h"
#include "support/Process.h"
#include "program_log.h"
#include "startup_row.h"
#include "stop_stall_row.h"
#include "window_manager.h"

namespace {

using RowFunction = std::vector<BenchRow> (*)(AppSession&);

template <BenchRow (*Row)(AppSession&)>
std::vector<BenchRow> One(AppSession& session) {
  return {Row(session)};
}

// In the order they run, by the name --rows knows them by. The memory row
// first, while the program has only started.
const struct {
  const char* name;
  RowFunction row;
} kRows[] = {{"memory", One<MemoryRow>},
             {"idle", One<IdleRow>},
             {"recording", One<RecordingRow>},
             {"minimised", One<MinimisedRow>},
             {"covered", One<CoveredRow>},
             {"stop", StopRows},
             {"idle-after", One<IdleAfterRecordingRow>}};

// The calling thread, and the threads and processes it starts meanwhile,
// held to cores 0 and 1 until the object goes.
class CoresHeld {
 public:
  CoresHeld() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(0, &cores);
    CPU_SET(1, &cores);
    ok_ = sched_getaffinity(0, sizeof was_, &was_) == 0 && sched_setaffinity(0, sizeof cores, &cores) == 0;
    if (!ok_) std::perror("main_window_bench: sched_setaffinity");
  }
  ~CoresHeld() {
    if (ok_) sched_setaffinity(0, sizeof was_, &was_);
  }
  CoresHeld(const CoresHeld&) = delete;
  CoresHeld& operator=(const CoresHeld&) = delete;
  bool Ok() const { return ok_; }

 private:
  cpu_set_t was_{};
  bool ok_ = false;
};

void PrintRow(const BenchRow& row) {
  std::printf("| %s | %s | %s | ", row.measure.c_str(), row.value.c_str(), row.reference.c_str());
  if (row.ratio >= 0) std::printf("%.2f", row.ratio);
  else std::printf("-");
  std::printf("%s | %s |\n", row.spread.c_str(), row.goal.c_str());
  const std::string value =
      row.ratio >= 0 ? FigureText("x%.2f%s; %s", row.ratio, row.spread.c_str(), row.value.c_str()) : row.value;
  PrintFigure(row.measure, value, row.reference, row.goal, row.core);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--alone-live") return RunRecorderAloneLive(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--wakes") return RunBareLoop(std::atof(argv[2]));
  const bool startupOnly = argc > 1 && std::string(argv[1]) == "--startup";
  const bool someRows = argc > 2 && std::string(argv[1]) == "--rows";
  const bool stopsLoaded = argc > 1 && std::string(argv[1]) == "--stops-loaded";
  const std::string chosen = someRows ? "," + std::string(argv[2]) + "," : "";
  AppSession session;
  session.seconds = someRows ? (argc > 3 ? std::atof(argv[3]) : 30.0)
                             : (argc > 1 && !startupOnly && !stopsLoaded ? std::atof(argv[1]) : 30.0);
  if (!getenv("DISPLAY") || !getenv("PULSE_SERVER")) {
    std::fprintf(stderr, "main_window_bench needs DISPLAY and PULSE_SERVER (scripts/test-servers.sh)\n");
    return 2;
  }
  BenchWindowManager windowManager;
  if (!windowManager.Ready()) {
    std::fprintf(stderr, "main_window_bench: no window manager runs and openbox did not start\n");
    return 2;
  }
  char home[] = "/tmp/quorvale-bench-XXXXXX";
  if (!mkdtemp(home)) return 2;
  session.home = home;
  setenv("HOME", home, 1);
  setenv("XDG_DATA_HOME", (session.home + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (session.home + "/config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (session.home + "/run").c_str(), 1);
  for (const char* folder : {"/data", "/config", "/run", "/alone"}) {
    std::filesystem::create_directories(session.home + folder);
    std::filesystem::permissions(session.home + folder, std::filesystem::perms::owner_all);
  }

  test_support::TonePlayer tone("speakers", 440, 0.3);
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 2;
  session.self.assign(self, static_cast<size_t>(n));
  std::string program = session.self.substr(0, session.self.rfind('/')) + "/quorvale";
  if (startupOnly) {
    const int recordings = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    std::printf("| measure | quorvale | reference, same run | ratio | goal |\n|---|---|---|---|---|\n");
    PrintRow(DescribeStartupRow(MeasureStartupRow(program, session.home, recordings, runs)));
    std::filesystem::remove_all(session.home);
    return 0;
  }
  test_support::Command run{{program}};
  run.err = test_support::Stream::Pipe();
  // Only the program and the busy loops are held to the two cores, as a
  // user holds one program there: the window manager and this bench's
  // watch run where the machine puts them. A window manager starved on
  // those cores holds the X server grabbed for as long as it takes to
  // manage the list window each stop shows, and every client waits (the
  // watch too): that is its stall, not the program's.
  std::optional<CoresHeld> held;
  if (stopsLoaded) held.emplace();
  if (held && !held->Ok()) return 2;
  test_support::Process quorvale(run);
  held.reset();
  if (!quorvale.Started()) {
    std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), quorvale.Error().c_str());
    return 2;
  }
  session.pid = quorvale.Pid();
  ProgramLog log(quorvale.ErrorFd());
  session.log = &log;
  // Start-up and the first paint; the hot key is there once the window is.
  if (!WaitForMainWindow(60)) std::fprintf(stderr, "main_window_bench: the main window did not come up\n");
  BenchSleep(3.0);

  double load[3] = {};
  getloadavg(load, 3);
  std::printf("quorvale under %s, %.0f s a measure, %ld cores here, load average %.1f at the start\n",
              windowManager.StartedHere() ? "openbox (started for this run)" : "the running window manager",
              session.seconds, sysconf(_SC_NPROCESSORS_ONLN), load[0]);
  std::printf("| measure | quorvale | reference, same run | ratio | goal |\n|---|---|---|---|---|\n");
  if (stopsLoaded) {
    const unsigned loops = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 4;
    const int stops = argc > 3 ? std::atoi(argv[3]) : 20;
    held.emplace();
    const BusyLoad busy(loops);
    held.reset();
    for (const BenchRow& printed : LoadedStopRows(session, loops, stops)) PrintRow(printed);
  }
  for (const auto& row : kRows)
    if (!stopsLoaded && (!someRows || chosen.find("," + std::string(row.name) + ",") != std::string::npos))
      for (const BenchRow& printed : row.row(session)) PrintRow(printed);

  quorvale.Signal(SIGTERM);
  quorvale.Wait();
  // Start-up runs the program again, over an empty list and a long one.
  if (!someRows && !stopsLoaded) PrintRow(DescribeStartupRow(MeasureStartupRow(program, session.home, 10000, 3)));
  std::filesystem::remove_all(session.home);
  getloadavg(load, 3);
  std::printf("load average %.1f at the end\n", load[0]);
  return 0;
}
