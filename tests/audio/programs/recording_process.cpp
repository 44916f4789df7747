// A recording process for the tests that kill one: records the system
// sound in the format given, prints the file's path, the open's result and
// the moment of the open (steady clock, nanoseconds: the test's clock too)
// on a line of its own once each file is open ("closed <path>" once one is
// closed), and records until it is killed. A line "kill" on its standard
// input kills it at a moment it names: it prints "killed <elapsed ms>
// <written ms>" (the recording's own length by its clock, and what had
// been handed to the files) and ends itself with SIGKILL at once, as an
// outside kill would. With a phase, it also says when the recording
// reaches it:
//   recording_process <format id> <folder> [split|first|mid|pause|stop]
//   split  files split every 1.5 s (the next "opened" line is the moment)
//   first  "written <ms>" once a fifth of a second has reached the file
//   mid    "written <ms>" once 1.5 s of audio has reached the file
//   pause  then pauses: "paused" once the recorder is paused
//   stop   then stops: "stopping" just before the stop begins
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "recorder-api/OutputCall.h"

namespace {

class PrintOpened : public IOutputCall {
 public:
  int OnOutput(COutputCallInfo* info) override {
    if (info->type == COutputCallInfo::kFileOpened) {
      const auto now = std::chrono::steady_clock::now().time_since_epoch();
      std::printf("%s %d %lld\n", WideToUtf8(info->path).c_str(), info->code,
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
      std::fflush(stdout);
    } else if (info->type == COutputCallInfo::kFileClosed) {
      std::printf("closed %s\n", WideToUtf8(info->path).c_str());
      std::fflush(stdout);
    } else if (info->type == COutputCallInfo::kRecordingEnded) {
      std::printf("ended %d\n", info->code);
      std::fflush(stdout);
      std::_Exit(1);
    }
    return 0;
  }
};

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s <format id> <folder> [split|first|mid|pause|stop]\n", argv[0]);
    return 2;
  }
  const std::string phase = argc == 4 ? argv[3] : "";
  PrintOpened listener;
  COutputRecorder recorder;
  recorder.settings.output_device = 1;
  recorder.settings.output_format = std::atoi(argv[1]);
  switch (recorder.settings.output_format) {
    case 2: recorder.settings.output_quality = 6; break;  // ogg level
    case 3: recorder.settings.output_quality = 8; break;  // flac level
    case 8: recorder.settings.output_quality = 12.2; break;
    default: recorder.settings.output_quality = 128; break;
  }
  recorder.settings.output_dir = Utf8ToWide(argv[2]);
  recorder.settings.output_call = &listener;
  if (phase == "split") {
    recorder.settings.output_open_split = true;
    recorder.settings.output_split_time = 1500;
  }
  recorder.Start();
  if (phase == "first" || phase == "mid" || phase == "pause" || phase == "stop") {
    const int64_t wanted = phase == "first" ? 200 : 1500;
    while (recorder.GetWrittenMs() < wanted) usleep(phase == "first" ? 1000 : 10000);
    if (phase == "first" || phase == "mid") {
      std::printf("written %lld\n", static_cast<long long>(recorder.GetWrittenMs()));
      std::fflush(stdout);
    } else if (phase == "pause") {
      recorder.Pause();
      while (!(recorder.GetState() & kRecorderPaused)) usleep(1000);
      Say("paused");
    } else {
      Say("stopping");
      recorder.Stop();
    }
  }
  for (std::string line; std::getline(std::cin, line);) {
    if (line != "kill") continue;
    std::printf("killed %lld %lld\n", static_cast<long long>(recorder.GetElapsedMs()),
                static_cast<long long>(recorder.GetWrittenMs()));
    std::fflush(stdout);
    raise(SIGKILL);
  }
  for (;;) pause();
}
