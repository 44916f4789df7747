// The recording rows' measurement: the program and the recorder alone
// record over the same seconds, and both are read over the same windows,
// so a swing of the machine's load moves both figures and not the ratio.
// Three windows a row; the row prints the ratio's min, median and max.
#include "interleaved_reference.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/Process.h"
#include "support/ProcessStats.h"

namespace {

constexpr int kWindows = 3;

// Nanoseconds on a processor so far, by thread id (the scheduler's own
// count: /proc's user and system times move in 10 ms ticks, too coarse for
// a process that uses 60 ms a second).
std::map<std::string, long> ThreadRunTimes(pid_t pid) {
  std::map<std::string, long> times;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    long ns = 0;
    if (std::ifstream(task.path() / "schedstat") >> ns) times[task.path().filename()] = ns;
  }
  return times;
}

struct Reading {
  std::map<std::string, long> runNs;
  std::map<std::string, long> waits;
};

Reading Read(pid_t pid) { return {ThreadRunTimes(pid), test_support::ThreadWaits(pid)}; }

// A thread that started meanwhile counts from 0; one that ended meanwhile
// is not seen (the rows measure steady states, where none starts or ends).
Cost Between(const Reading& before, const Reading& after, double wall) {
  return {static_cast<double>(test_support::WaitsBetween(before.runNs, after.runNs)) / 1e9 / wall * 100.0,
          static_cast<double>(test_support::WaitsBetween(before.waits, after.waits)) / wall};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

PairedRuns MeasureAgainstRecorderAlone(AppSession& session) {
  test_support::Command command{{session.self, "--alone-live", session.home + "/alone"}};
  command.in = test_support::Stream::Pipe();
  command.out = test_support::Stream::Pipe();
  test_support::Process alone(command);
  PairedRuns runs;
  std::string line;
  if (!alone.Started() || !alone.ReadLine(line, std::chrono::seconds(30)) || line != "recording") return runs;
  BenchSleep(1.0);  // both settle: the devices open, the waveforms start
  for (int i = 0; i < kWindows; ++i) {
    const Reading programBefore = Read(session.pid), aloneBefore = Read(alone.Pid());
    const auto start = std::chrono::steady_clock::now();
    BenchSleep(session.seconds / kWindows);
    const Reading programAfter = Read(session.pid), aloneAfter = Read(alone.Pid());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    runs.program.push_back(Between(programBefore, programAfter, wall));
    runs.alone.push_back(Between(aloneBefore, aloneAfter, wall));
  }
  alone.CloseInput();  // its end: it stops its recording and exits
  alone.Wait();
  return runs;
}

BenchRow DescribePairedRuns(const std::string& measure, const PairedRuns& runs, const std::string& goal) {
  BenchRow row{measure, "not measured", "recorder alone: not measured", -1, goal, ""};
  if (runs.program.empty() || runs.program.size() != runs.alone.size()) return row;
  std::vector<double> ratios, added, programShare, programWakes, aloneShare, aloneWakes;
  for (size_t i = 0; i < runs.program.size(); ++i) {
    if (runs.alone[i].share <= 0) return row;
    ratios.push_back(runs.program[i].share / runs.alone[i].share);
    added.push_back(runs.program[i].share - runs.alone[i].share);
    programShare.push_back(runs.program[i].share);
    programWakes.push_back(runs.program[i].wakes);
    aloneShare.push_back(runs.alone[i].share);
    aloneWakes.push_back(runs.alone[i].wakes);
  }
  row.value = Describe({Median(programShare), Median(programWakes)});
  row.reference = "recorder alone, same seconds: " + Describe({Median(aloneShare), Median(aloneWakes)});
  row.ratio = Median(ratios);
  char spread[96];
  std::snprintf(spread, sizeof spread, " (min %.2f, max %.2f of %zu)", *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), ratios.size());
  row.goal = goal;
  row.spread = spread;
  char core[64];
  std::snprintf(core, sizeof core, "%+.2f %% of a core beyond the recorder alone", Median(added));
  row.core = core;
  return row;
}
