// How far the recorder's writer runs behind the capture clock while the
// machine is busy: a recording of system sound, alone and mixed with the
// microphone (the test daemon's "microphone"), with a number of busy loops
// (default 8, one per core of the usual machine) running beside it. Every
// 100 ms the recording's elapsed time (the capture clock: what a stop now
// would keep) is compared with the audio already encoded and handed to the
// file (what a death now would keep). Printed per format: mean, 95th
// percentile and largest lag in milliseconds.
//
//   recorder_lag_bench [seconds] [busy loops]   (default 20 and 8; needs PULSE_SERVER)
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "figure_line.h"
#include "support/TonePlayer.h"

namespace {

struct EndListener : IOutputCall {
  std::atomic<int> code{1};
  int OnOutput(COutputCallInfo* info) override {
    if (info->type == COutputCallInfo::kRecordingEnded) code = info->code;
    return 0;
  }
};

std::vector<pid_t> StartBusyLoops(int count) {
  std::vector<pid_t> loops;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      volatile unsigned long spin = 0;
      for (;;) spin = spin + 1;
    }
    if (pid > 0) loops.push_back(pid);
  }
  return loops;
}

void StopBusyLoops(const std::vector<pid_t>& loops) {
  for (pid_t pid : loops) kill(pid, SIGKILL);
  for (pid_t pid : loops) waitpid(pid, nullptr, 0);
}

struct Lag {
  double mean = 0, p95 = 0, max = 0;
  bool ok = false;
};

Lag Measure(int format, bool withMicrophone, const std::string& path, double seconds) {
  EndListener listener;
  COutputRecorder recorder;
  recorder.settings.output_device = withMicrophone ? 2 : 1;
  recorder.settings.output_mic_name = L"microphone";
  recorder.settings.output_mic_id = L"microphone";
  recorder.settings.output_format = format;
  recorder.settings.output_file = Utf8ToWide(path);
  recorder.settings.output_call = &listener;
  recorder.Start();
  std::vector<double> lags;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The first second is the pipeline filling up, not lag.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    lags.push_back(static_cast<double>(recorder.GetElapsedMs() - recorder.GetWrittenMs()));
  }
  recorder.Stop();
  Lag lag;
  lag.ok = listener.code == 0 && !lags.empty();
  if (lags.empty()) return lag;
  for (double l : lags) lag.mean += l / static_cast<double>(lags.size());
  std::sort(lags.begin(), lags.end());
  lag.p95 = lags[static_cast<size_t>(0.95 * static_cast<double>(lags.size() - 1))];
  lag.max = lags.back();
  return lag;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  const int busy = argc > 2 ? std::atoi(argv[2]) : 8;
  if (seconds <= 1 || busy < 0 || !std::getenv("PULSE_SERVER")) {
    std::fprintf(stderr, "usage: PULSE_SERVER=... %s [seconds] [busy loops]\n", argv[0]);
    return 2;
  }
  char folder[] = "/tmp/recorder-lag-XXXXXX";
  if (!mkdtemp(folder)) return 2;
  test_support::TonePlayer tone("speakers", 1000, 0.4);
  if (!tone.Started()) {
    std::fprintf(stderr, "cannot play into the sink \"speakers\"\n");
    return 2;
  }
  std::printf("%u cores, %d busy loops, %.0f s per format\n", std::thread::hardware_concurrency(), busy, seconds);
  std::printf("%-14s %10s %10s %10s   (ms the written audio is behind the capture clock)\n", "recording", "mean",
              "95 %", "max");
  int rc = 0;
  double worstP95 = 0, worstMax = 0;
  int measured = 0;
  const struct {
    const char* name;
    int format;
  } formats[] = {{"mp3", 0}, {"wav", 1}, {"ogg", 2}, {"m4a", 5}};
  for (const bool withMicrophone : {false, true}) {
    for (const auto& f : formats) {
      const std::vector<pid_t> loops = StartBusyLoops(busy);
      const std::string path = std::string(folder) + "/lag." + f.name;
      const Lag lag = Measure(f.format, withMicrophone, path, seconds);
      StopBusyLoops(loops);
      const std::string name = std::string(f.name) + (withMicrophone ? " mixed" : " system");
      std::printf("%-14s %10.0f %10.0f %10.0f%s\n", name.c_str(), lag.mean, lag.p95, lag.max,
                  lag.ok ? "" : "  (failed)");
      std::fflush(stdout);
      if (!lag.ok) rc = 1;
      else {
        worstP95 = std::max(worstP95, lag.p95);
        worstMax = std::max(worstMax, lag.max);
        ++measured;
      }
      std::remove(path.c_str());
    }
  }
  rmdir(folder);
  PrintFigure(FigureText("recorder: written audio behind the capture clock, worst of %d recordings", measured),
              FigureText("95 %% %.0f ms, max %.0f ms", worstP95, worstMax),
              FigureText("the capture clock, %d busy loops on %u cores beside the recorder", busy,
                         std::thread::hardware_concurrency()));
  return rc;
}
