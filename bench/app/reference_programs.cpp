// The references the rows are held against, run as this bench started
// again: each prints its share of one core and its wake-ups a second.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "app_bench.h"
#include "audio/OutputRecorder.h"
#include "base/CodePage.h"

namespace {

struct Usage {
  double cpu = 0;
  long waits = 0;
};

Usage OwnUsage() {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  return {ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6, ru.ru_nvcsw};
}

void Print(const Usage& before, const Usage& after, double wall) {
  std::printf("%f %f\n", (after.cpu - before.cpu) / wall * 100.0, (after.waits - before.waits) / wall);
}

struct EndListener : IOutputCall {
  int OnOutput(COutputCallInfo*) override { return 0; }
};

}  // namespace

// Wakes 64 times a second (the system tick the program's timers run on)
// from a wait on an event descriptor that never fires, doing nothing else:
// what the cheapest periodic wake-up costs on this machine at this hour.
int RunBareLoop(double seconds) {
  const int fd = eventfd(0, EFD_CLOEXEC);
  if (fd < 0) return 2;
  pollfd p{fd, POLLIN, 0};
  const timespec tick{0, 15625000};
  const Usage before = OwnUsage();
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) ppoll(&p, 1, &tick, nullptr);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Print(before, OwnUsage(), wall);
  close(fd);
  return 0;
}

// The program's recording without any window, for as long as the bench
// wants: both default devices, mp3 320 kbit/s, 44100 Hz stereo (the
// program's defaults), into `folder`. A process of its own: PulseAudio's
// client refuses to work in a forked copy of a process that used it. It
// says "recording" once the devices have had their second to open, and
// stops when its standard input ends. The bench reads its cost from /proc over the same windows
// as the program's.
int RunRecorderAloneLive(const std::string& folder) {
  EndListener listener;
  COutputRecorder recorder;
  recorder.settings.output_device = 2;
  recorder.settings.output_dir = Utf8ToWide(folder);
  recorder.settings.output_call = &listener;
  recorder.Start();
  BenchSleep(1.0);
  std::printf("recording\n");
  std::fflush(stdout);
  char byte;
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
  recorder.Stop();
  return 0;
}
