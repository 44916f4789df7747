// What keeping the system sound's stream open costs while nothing records
// (the program's window shows, and keeps the default output's stream open
// for the next recording), beside a bare `parec` of the same monitor: the
// processor time and the wake-ups of the program, and of the sound server's
// processes, over the same length of time, with the servers alone as the
// floor. The program is stood in for by a small driver (this bench run as
// `keep`) that keeps the system sound as the window does and does nothing
// else, so that the window's own loop does not count.
//
//   kept_idle_bench [seconds]          each phase `seconds` long (default
//                                      30): on a private PulseAudio daemon,
//                                      then on a private PipeWire session
//                                      (started by scripts/with-fresh-home)
//   kept_idle_bench measure <seconds>  the phases on the server PULSE_SERVER
//                                      names
//   kept_idle_bench keep               the driver: keeps the system sound
//                                      until its standard input ends
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "figure_line.h"
#include "server_cost.h"
#include "support/Process.h"
#include "support/Wait.h"

namespace {

using namespace std::chrono_literals;

// Kept as the window keeps it: the settings' default output device.
const wchar_t* const kDefaultOutput = L"__device_out_default";

int Keep() {
  COutputRecorder recorder;
  recorder.KeepSystemSoundReady(kDefaultOutput, L"");
  if (!test_support::WaitUntil([&] { return recorder.SystemSoundKeptWithAudio(); }, 30s)) {
    std::fprintf(stderr, "kept_idle_bench: the system sound was not kept open with audio within 30 s\n");
    return 1;
  }
  std::printf("kept\n");
  std::fflush(stdout);
  // Until the bench closes the pipe (or ends).
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  recorder.KeepSystemSoundReady(L"", L"");
  return 0;
}

// Servers alone: their cost over `seconds`.
Cost Measure(const std::vector<pid_t>& pids, double seconds) { return MeasureBoth({}, pids, seconds).second; }

std::string Text(const Cost& c) {
  if (!c.known) return "(a process ended while measured)";
  return FigureText("%.2f %%, %.1f wake-ups/s", c.cpuPercent, c.wakeupsPerSecond);
}

int MeasureHere(double seconds) {
  const bool pipeWire = OnPipeWire();
  const std::string server = pipeWire ? "PipeWire" : "PulseAudio";
  std::string serverNames;
  const std::vector<pid_t> servers = ServerPids(pipeWire, serverNames);
  const std::string sink = Pactl({"get-default-sink"});
  int channels = 0, rate = 0;
  if (servers.empty() || sink.empty() || !SinkSpec(sink, channels, rate)) {
    std::fprintf(stderr, "kept_idle_bench: no sound server with a default sink at PULSE_SERVER\n");
    return 1;
  }
  std::printf("%s (%s), default sink %s (%d ch, %d Hz), %.0f s a phase, %u cores, load average %.2f\n", server.c_str(),
              serverNames.c_str(), sink.c_str(), channels, rate, seconds, std::thread::hardware_concurrency(),
              LoadAverage());
  std::fflush(stdout);
  // A client's streams settle (the server adjusts its latency, the kept
  // history fills) before they are measured.
  constexpr auto kSettle = 3s;

  std::this_thread::sleep_for(kSettle);
  const Cost alone = Measure(servers, seconds);

  test_support::Command parecCommand({"parec", "--device=" + sink + ".monitor", "--format=s16le",
                                      "--rate=" + std::to_string(rate), "--channels=" + std::to_string(channels)});
  parecCommand.out = test_support::Stream::Null();
  test_support::Process parec(parecCommand);
  if (!parec.Started()) {
    std::fprintf(stderr, "kept_idle_bench: parec did not start: %s\n", parec.Error().c_str());
    return 1;
  }
  std::this_thread::sleep_for(kSettle);
  const auto [bare, bareServer] = MeasureBoth({parec.Pid()}, servers, seconds);
  const bool parecRan = parec.Alive();
  parec.Stop();

  test_support::Command keepCommand({"/proc/self/exe", "keep"});
  keepCommand.args[0] = std::filesystem::read_symlink("/proc/self/exe");
  keepCommand.in = test_support::Stream::Pipe();
  keepCommand.out = test_support::Stream::Pipe();
  test_support::Process keeper(keepCommand);
  if (!keeper.Started()) {
    std::fprintf(stderr, "kept_idle_bench: the driver did not start: %s\n", keeper.Error().c_str());
    return 1;
  }
  std::string said;
  if (!keeper.ReadLine(said, 60s) || said != "kept") {
    std::fprintf(stderr, "kept_idle_bench: the driver kept nothing\n");
    return 1;
  }
  std::this_thread::sleep_for(kSettle);
  const auto [kept, keptServer] = MeasureBoth({keeper.Pid()}, servers, seconds);
  const bool keeperRan = keeper.Alive();
  keeper.CloseInput();
  if (!keeper.Wait(10s)) keeper.Stop();
  if (!parecRan || !keeperRan) {
    std::fprintf(stderr, "kept_idle_bench: %s ended while it was measured\n", parecRan ? "the driver" : "parec");
    return 1;
  }

  std::printf("| %s, nothing playing | the client | the server (%s) |\n|---|---|---|\n", server.c_str(),
              serverNames.c_str());
  std::printf("| no client | - | %s |\n", Text(alone).c_str());
  std::printf("| bare parec of %s.monitor | %s | %s |\n", sink.c_str(), Text(bare).c_str(), Text(bareServer).c_str());
  std::printf("| kept system sound (window shown) | %s | %s |\n", Text(kept).c_str(), Text(keptServer).c_str());
  std::printf("load average %.2f at the end\n", LoadAverage());
  const std::string idle = "kept system sound, nothing recording, " + server;
  PrintFigure(idle + ": the program", Text(kept), "a bare parec of the same monitor, same server: " + Text(bare),
              "no more than the bare parec", FigureText("%.2f %% of a core", kept.cpuPercent));
  PrintFigure(idle + ": its server (" + serverNames + ")", Text(keptServer),
              "the same server beside the bare parec: " + Text(bareServer) + "; with no client: " + Text(alone),
              "no more than beside the bare parec", FigureText("%.2f %% of a core", keptServer.cpuPercent));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "keep") return Keep();
  if (mode == "measure") return MeasureHere(argc > 2 ? std::atof(argv[2]) : 30);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30;
  if (!(seconds > 0)) {
    std::fprintf(stderr, "usage: kept_idle_bench [seconds] | measure <seconds> | keep\n");
    return 2;
  }
  return MeasureOnBothServers("kept_idle_bench", seconds, std::chrono::seconds(static_cast<int>(seconds) * 4 + 120));
}
