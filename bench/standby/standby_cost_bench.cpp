// What the standbys of a recording of the default output cost the sound
// server: while such a recording runs, every other output's monitor is
// captured too, so that a switch of the default loses nothing. The server's
// processor time and wake-ups with the recorder recording the default
// output beside 0, 2 and 5 other outputs (null sinks), against bare
// captures (`parec`, at the server's defaults) of the same monitors, the
// default's included, with the servers alone as the floor. Two conditions:
// the other outputs idle (nothing plays into them: the server may suspend
// them), and each with a player of digital silence (awake whatever captures
// it). The recorder is stood in for by this bench run as `record`.
//
//   standby_cost_bench [seconds]          each phase `seconds` long (default
//                                         20): on a private PulseAudio
//                                         daemon (with its suspend-on-idle
//                                         module, as a desktop loads it), then
//                                         on a private PipeWire session
//   standby_cost_bench measure <seconds>  the phases on the server
//                                         PULSE_SERVER names
//   standby_cost_bench record <folder>    the driver: records the default
//                                         output until its input ends
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "bench_modules.h"
#include "figure_line.h"
#include "server_cost.h"
#include "support/Process.h"
#include "support/TonePlayer.h"
#include "support/Wait.h"

namespace {

using namespace std::chrono_literals;

struct EndListener : IOutputCall {
  std::atomic<int> code{1};
  std::atomic<bool> opened{false};
  int OnOutput(COutputCallInfo* info) override {
    if (info->type == COutputCallInfo::kRecordingEnded) code = info->code;
    if (info->type == COutputCallInfo::kFileOpened) opened = true;
    return 0;
  }
};

int Record(const std::string& folder) {
  EndListener listener;
  COutputRecorder recorder;
  recorder.settings.output_device = 1;  // the default output alone
  recorder.settings.output_format = 1;  // wav: no encoder's cost
  recorder.settings.output_dir = Utf8ToWide(folder);
  recorder.settings.output_call = &listener;
  recorder.Start();
  if (!test_support::WaitUntil([&] { return recorder.GetElapsedMs() > 0 && listener.opened; }, 30s)) {
    std::fprintf(stderr, "standby_cost_bench: the recording did not begin within 30 s\n");
    return 1;
  }
  std::printf("recording\n");
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
  }
  recorder.Stop();
  return listener.code == 0 ? 0 : 1;
}

struct Row {
  int others = 0;
  bool playing = false;
  Cost alone, bare, bareClients, recording, recorder;
};

// The streams settle (the server adjusts latencies, suspends what idles:
// 5 s by default on both servers) before they are measured.
constexpr auto kSettle = 8s;

std::string OtherSink(int i) { return "other" + std::to_string(i); }

bool MeasureRow(Row& row, const std::vector<pid_t>& servers, const std::string& sink, double seconds) {
  int channels = 0, rate = 0;
  if (!SinkSpec(sink, channels, rate)) return false;
  std::vector<std::unique_ptr<test_support::TonePlayer>> players;
  if (row.playing)
    for (int i = 1; i <= row.others; ++i) {
      players.push_back(std::make_unique<test_support::TonePlayer>(OtherSink(i), 440, 0));
      if (!players.back()->Started()) {
        std::fprintf(stderr, "standby_cost_bench: no player on %s\n", OtherSink(i).c_str());
        return false;
      }
    }
  std::this_thread::sleep_for(kSettle);
  row.alone = MeasureBoth({}, servers, seconds).second;

  std::vector<std::string> monitors{sink + ".monitor"};
  for (int i = 1; i <= row.others; ++i) monitors.push_back(OtherSink(i) + ".monitor");
  std::vector<std::unique_ptr<test_support::Process>> parecs;
  std::vector<pid_t> parecPids;
  for (const std::string& monitor : monitors) {
    test_support::Command command({"parec", "--device=" + monitor, "--format=s16le", "--rate=" + std::to_string(rate),
                                   "--channels=" + std::to_string(channels)});
    command.out = test_support::Stream::Null();
    parecs.push_back(std::make_unique<test_support::Process>(command));
    if (!parecs.back()->Started()) {
      std::fprintf(stderr, "standby_cost_bench: parec did not start: %s\n", parecs.back()->Error().c_str());
      return false;
    }
    parecPids.push_back(parecs.back()->Pid());
  }
  std::this_thread::sleep_for(kSettle);
  std::tie(row.bareClients, row.bare) = MeasureBoth(parecPids, servers, seconds);
  for (auto& parec : parecs) parec->Stop();
  parecs.clear();

  const std::string folder =
      std::filesystem::temp_directory_path() / ("standby_cost_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  test_support::Command command({std::filesystem::read_symlink("/proc/self/exe"), "record", folder});
  command.in = test_support::Stream::Pipe();
  command.out = test_support::Stream::Pipe();
  test_support::Process recorder(command);
  std::string said;
  bool measured = false;
  if (recorder.Started() && recorder.ReadLine(said, 60s) && said == "recording") {
    // Every other output has its standby before anything is measured.
    const bool standbys = test_support::WaitUntil(
        [&] {
          for (int i = 1; i <= row.others; ++i)
            if (CapturesOf(OtherSink(i) + ".monitor") < 1) return false;
          return true;
        },
        30s);
    if (!standbys) std::fprintf(stderr, "standby_cost_bench: the recording opened no standby on every output\n");
    std::this_thread::sleep_for(kSettle);
    std::tie(row.recorder, row.recording) = MeasureBoth({recorder.Pid()}, servers, seconds);
    measured = standbys && recorder.Alive();
  } else {
    std::fprintf(stderr, "standby_cost_bench: the recording did not begin\n");
  }
  recorder.CloseInput();
  if (!recorder.Wait(30s)) recorder.Stop();
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  return measured;
}

int MeasureHere(double seconds) {
  const bool pipeWire = OnPipeWire();
  const std::string server = pipeWire ? "PipeWire" : "PulseAudio";
  std::string serverNames;
  const std::vector<pid_t> servers = ServerPids(pipeWire, serverNames);
  const std::string sink = Pactl({"get-default-sink"});
  if (servers.empty() || sink.empty()) {
    std::fprintf(stderr, "standby_cost_bench: no sound server with a default sink at PULSE_SERVER\n");
    return 1;
  }
  // The daemon a desktop runs suspends what idles; PipeWire's session
  // manager does that on its own.
  const int suspend = pipeWire ? -1 : LoadModule("module-suspend-on-idle");
  if (!pipeWire && suspend < 0) {
    std::fprintf(stderr, "standby_cost_bench: module-suspend-on-idle did not load\n");
    return 1;
  }
  // The default output plays digital silence, as a recording's source does
  // while a player is paused: awake in every phase alike.
  test_support::TonePlayer defaultPlayer(sink, 440, 0);
  std::printf(
      "%s (%s), default sink %s playing digital silence, %.0f s a phase after %lld s to settle, %u cores, "
      "load average %.2f\n",
      server.c_str(), serverNames.c_str(), sink.c_str(), seconds, static_cast<long long>(kSettle.count()),
      std::thread::hardware_concurrency(), LoadAverage());
  std::fflush(stdout);
  std::vector<int> modules;
  std::vector<Row> rows;
  bool ok = defaultPlayer.Started();
  for (const int others : {0, 2, 5}) {
    while (ok && static_cast<int>(modules.size()) < others) {
      const std::string name = OtherSink(static_cast<int>(modules.size()) + 1);
      modules.push_back(
          LoadModule("module-null-sink sink_name=" + name + " sink_properties=device.description=" + name));
      ok = modules.back() >= 0;
    }
    for (const bool playing : {false, true}) {
      if (!ok || (playing && others == 0)) continue;
      Row row;
      row.others = others;
      row.playing = playing;
      ok = MeasureRow(row, servers, sink, seconds);
      rows.push_back(row);
    }
  }
  for (auto it = modules.rbegin(); it != modules.rend(); ++it) UnloadModule(*it);
  UnloadModule(suspend);
  if (!ok) {
    std::fprintf(stderr, "standby_cost_bench: a phase on %s failed\n", server.c_str());
    return 1;
  }
  std::printf(
      "| %s: other outputs | servers alone | beside bare captures of every monitor | beside the recording "
      "(default + standbys) | the parecs | the recorder |\n|---|---|---|---|---|---|\n",
      server.c_str());
  for (const Row& r : rows)
    std::printf("| %d%s | %s | %s | %s | %s | %s |\n", r.others, r.playing ? ", each playing silence" : ", idle",
                CostText(r.alone).c_str(), CostText(r.bare).c_str(), CostText(r.recording).c_str(),
                CostText(r.bareClients).c_str(), CostText(r.recorder).c_str());
  std::printf("load average %.2f at the end\n", LoadAverage());
  // Per other output: what five add over none, beside the bare captures'.
  auto perOutput = [&](bool playing, double Cost::*field) {
    const Row* none = nullptr;
    const Row* five = nullptr;
    for (const Row& r : rows) {
      if (r.others == 0) none = &r;
      if (r.others == 5 && r.playing == playing) five = &r;
    }
    return std::pair{(five->recording.*field - none->recording.*field) / 5,
                     (five->bare.*field - none->bare.*field) / 5};
  };
  for (const bool playing : {false, true}) {
    const auto [cpu, bareCpu] = perOutput(playing, &Cost::cpuPercent);
    const auto [wakeups, bareWakeups] = perOutput(playing, &Cost::wakeupsPerSecond);
    const std::string condition = playing ? "each playing silence" : "idle";
    PrintFigure(
        "a standby's cost to its server, " + server + ", other outputs " + condition,
        FigureText("%.2f cpu s/min, %.1f wake-ups/s", cpu * 0.6, wakeups),
        FigureText("a bare parec of the same monitor: %.2f cpu s/min, %.1f wake-ups/s", bareCpu * 0.6, bareWakeups),
        "no more than the bare parec", FigureText("%.2f %% of a core", cpu));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "record" && argc > 2) return Record(argv[2]);
  if (mode == "measure") return MeasureHere(argc > 2 ? std::atof(argv[2]) : 20);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
  if (!(seconds > 0)) {
    std::fprintf(stderr, "usage: standby_cost_bench [seconds] | measure <seconds> | record <folder>\n");
    return 2;
  }
  return MeasureOnBothServers("standby_cost_bench", seconds,
                              std::chrono::seconds(static_cast<int>(seconds + 30) * 30 + 120));
}
