/*
 * Measures what processes cost by reading their counters twice, a stretch of time apart, and
 * turning the differences into rates. The processes come from the server's socket and a scan of
 * /proc, while sinks, sources and captures come from the text pactl prints. MeasureOnBothServers
 * sits above this: it starts the running program again in `measure` mode, once per kind of server,
 * and passes on what it prints. Nothing is kept between calls, but most of the lookups depend on
 * the environment, so PULSE_SERVER must be set before they are used.
 */
#include "server_cost.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "figure_line.h"
#include "support/CpuLoad.h"
#include "support/Process.h"
#include "support/ProcessStats.h"

namespace {

using namespace std::chrono_literals;

struct Reading {
  double cpu = 0;
  std::map<std::string, long> waits;
};

// Readings keep the order of `pids`, which lets two calls with the same list be compared index by
// index.
std::vector<Reading> Read(const std::vector<pid_t>& pids) {
  std::vector<Reading> readings;
  for (pid_t pid : pids) readings.push_back({test_support::CpuSeconds(pid), test_support::ThreadWaits(pid)});
  return readings;
}

// The session manager of the PipeWire session at `runtime`: the
// wireplumber whose environment names that folder.
pid_t SessionManagerPid(const std::string& runtime) {
  const std::string wanted = "PIPEWIRE_RUNTIME_DIR=" + runtime;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    // Only the all-digit entries of /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string comm;
    std::getline(std::ifstream(entry.path() / "comm"), comm);
    if (comm != "wireplumber") continue;
    std::ifstream environ(entry.path() / "environ");
    std::string variable;
    // Entries in environ end in a zero byte, not a newline. If the file can't be read the loop
    // ends at once and the scan moves on to the next process.
    while (std::getline(environ, variable, '\0'))
      if (variable == wanted) return static_cast<pid_t>(std::atoi(name.c_str()));
  }
  return -1;
}

// Splits at any whitespace, so a sample format such as "s16le 2ch 48000Hz" fills three fields. A
// failed pactl gives no rows.
std::vector<std::vector<std::string>> ShortList(const std::string& what) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(Pactl({"list", "short", what}));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::vector<std::string> row;
    for (std::string field; fields >> field;) row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

std::pair<Cost, Cost> MeasureBoth(const std::vector<pid_t>& client, const std::vector<pid_t>& server, double seconds) {
  // Clients first, then servers: the two sums below split the list at client.size().
  std::vector<pid_t> all = client;
  all.insert(all.end(), server.begin(), server.end());
  const auto before = Read(all);
  const auto from = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const auto after = Read(all);
  // The time that really passed, since the sleep may overrun and reading /proc takes time too.
  const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
  auto sum = [&](size_t first, size_t end) {
    Cost cost;
    double cpu = 0;
    long waits = 0;
    for (size_t i = first; i < end; ++i) {
      // A negative reading marks the whole group as unknown; the sums are still filled in, but
      // CostText doesn't print them.
      if (before[i].cpu < 0 || after[i].cpu < 0) cost.known = false;
      cpu += after[i].cpu - before[i].cpu;
      waits += test_support::WaitsBetween(before[i].waits, after[i].waits);
    }
    // Percent of one core: 0.6 s of processor time over 20 s is 3 %, and several busy threads can
    // exceed 100.
    cost.cpuPercent = 100.0 * cpu / span;
    cost.wakeupsPerSecond = static_cast<double>(waits) / span;
    return cost;
  };
  return {sum(0, client.size()), sum(client.size(), all.size())};
}

std::string CostText(const Cost& c) {
  if (!c.known) return "(a process ended while measured)";
  return FigureText("%.2f cpu s/min (%.2f %%), %.1f wake-ups/s", c.CpuSecondsPerMinute(), c.cpuPercent,
                    c.wakeupsPerSecond);
}

std::string Pactl(const std::vector<std::string>& args) {
  std::vector<std::string> command{"pactl"};
  command.insert(command.end(), args.begin(), args.end());
  const test_support::Result r = test_support::Run(command, 10s);
  std::string out = r.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return r.Succeeded() ? out : "";
}

bool OnPipeWire() { return Pactl({"info"}).find("PipeWire") != std::string::npos; }

std::vector<pid_t> ServerPids(bool pipeWire, std::string& names) {
  std::vector<pid_t> pids;
  const char* server = std::getenv("PULSE_SERVER");
  const std::string address = server ? server : "";
  // Only a unix socket leads to a process: "unix:/run/native" is looked up as "/run/native". With
  // another kind of address the list lacks this server, though `names` still begins with it.
  if (address.rfind("unix:", 0) == 0) {
    const pid_t pid = test_support::SocketServerPid(address.substr(5));
    if (pid > 0) pids.push_back(pid);
  }
  names = pipeWire ? "pipewire-pulse" : "pulseaudio";
  const char* runtime = std::getenv("PIPEWIRE_RUNTIME_DIR");
  if (pipeWire && runtime) {
    const pid_t daemon = test_support::SocketServerPid(std::string(runtime) + "/pipewire-0");
    if (daemon > 0) {
      pids.push_back(daemon);
      names += " + pipewire";
    }
    const pid_t manager = SessionManagerPid(runtime);
    if (manager > 0) {
      pids.push_back(manager);
      names += " + wireplumber";
    }
  }
  return pids;
}

bool SinkSpec(const std::string& sink, int& channels, int& rate) {
  // index name driver format channels rate state
  for (const auto& row : ShortList("sinks")) {
    if (row.size() < 6 || row[1] != sink) continue;
    // atoi stops at the first letter, so "2ch" gives 2 and "48000Hz" gives 48000.
    channels = std::atoi(row[4].c_str());
    rate = std::atoi(row[5].c_str());
    return channels > 0 && rate > 0;
  }
  return false;
}

int CapturesOf(const std::string& source) {
  // index source client driver format...: the source by index.
  std::string index;
  for (const auto& row : ShortList("sources"))
    if (row.size() >= 2 && row[1] == source) index = row[0];
  // An unlisted source leaves `index` empty, which no field can equal, so the count is 0.
  int n = 0;
  for (const auto& row : ShortList("source-outputs")) n += row.size() >= 2 && row[1] == index;
  return n;
}

double LoadAverage() {
  double load = 0;
  // The first number in the file is the one-minute average.
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

int MeasureOnBothServers(const char* bench, double seconds, std::chrono::seconds limit) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  int failed = 0;
  for (const bool pipeWire : {false, true}) {
    test_support::Command command(
        {QUORVALE_SOURCE_DIR "/scripts/with-fresh-home", self, "measure", FigureText("%g", seconds)});
    command.environment = {{"QV_TEST_SERVERS", "sound"}};
    // Unset for the PulseAudio run, so that a value inherited from the caller can't pick the
    // server.
    if (pipeWire) command.environment.push_back({"QV_TEST_SOUND_SERVER", "pipewire"});
    else command.unset.push_back("QV_TEST_SOUND_SERVER");
    command.unset.push_back("QV_SHARED_SOUND_SERVER");
    command.err = test_support::Stream::ToOutput();
    const test_support::Result r = test_support::Run(command, {}, limit);
    std::fputs(r.out.c_str(), stdout);
    std::fflush(stdout);
    if (!r.Succeeded()) {
      std::fprintf(stderr, "%s: the run on %s failed: %s\n", bench, pipeWire ? "PipeWire" : "PulseAudio",
                   r.Explain().c_str());
      // Remembered rather than returned, so a failure on PulseAudio still lets the PipeWire run go
      // ahead.
      failed = 1;
    }
  }
  return failed;
}
