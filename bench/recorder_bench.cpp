// Recording system sound plus microphone, mixed, for a fixed stretch of
// audio, in two jobs: mp3 at 128 kbit/s, 44100 Hz stereo, and 16-bit WAV
// (which shows the cost of capturing and mixing alone, as encoding costs
// next to nothing). For each: process CPU time per minute of audio,
// voluntary context switches per second of audio and peak memory of the
// recorder, beside the same job done by the ffmpeg command line (-f pulse
// inputs, amix, libmp3lame or pcm_s16le) in the same run, and for mp3
// beside `lame` alone encoding the same audio with the same settings (the
// encoder's floor), from a file and fed live; and how long the recorder's
// stop takes until its file is closed, where the program lists it. Each job runs several times
// (three by default), interleaved, and the medians are printed with the
// load average before and after. Start-up and steady state are told apart:
// the recorder's loading and opening against ffmpeg's start-up, and its
// processor time per minute of audio after the first seconds against lame's
// encoding alone, and against lame's encoding plus a bare client capturing
// the same two sources and doing nothing else with them (the floor under a
// live recorder on this sound server). The libraries each process maps
// while it records are counted (the recorder must not load FFmpeg's filter
// library).
//
//   recorder_bench [seconds] [mp3|wav|stop|steady] [runs]   (default 20 s,
//                                         both jobs, 3 runs; needs
//                                         PULSE_SERVER, ffmpeg, lame; "stop":
//                                         the stop's figures alone, in both
//                                         formats; "steady": mp3's steady
//                                         state alone, the recorder against
//                                         lame, without ffmpeg or the stop)
//
// Each job runs in a child process of its own, so getrusage of that child
// gives its CPU time and peak resident size alone (app/recorder_row.h).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/recorder_row.h"
#include "bench_modules.h"
#include "support/TonePlayer.h"

namespace {

const char* kMicName = "benchmic";

std::string LoadAverage() {
  char text[128] = {0};
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (!std::fgets(text, sizeof text, f)) text[0] = 0;
    std::fclose(f);
  }
  std::string load = text;
  // The three averages only.
  size_t end = 0;
  for (int i = 0; i < 3 && end != std::string::npos; ++i) end = load.find(' ', end + (i ? 1 : 0));
  return end == std::string::npos ? load : load.substr(0, end);
}

}  // namespace

int main(int argc, char** argv) {
  int childCode = 0;
  if (RunRecorderRowChild(argc, argv, &childCode)) return childCode;

  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  const std::string only = argc > 2 ? argv[2] : "";
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  if (seconds <= 0 || runs <= 0 || !std::getenv("PULSE_SERVER") ||
      !(only.empty() || only == "mp3" || only == "wav" || only == "stop" || only == "steady")) {
    std::fprintf(stderr, "usage: PULSE_SERVER=... %s [seconds] [mp3|wav|stop|steady] [runs]\n", argv[0]);
    return 2;
  }
  char folder[] = "/tmp/recorder-bench-XXXXXX";
  if (!mkdtemp(folder)) return 2;

  // The microphone: a remapped monitor of a sink of its own, fed a tone.
  const int feed =
      LoadModule("module-null-sink sink_name=benchmicfeed sink_properties=device.description=benchmicfeed");
  const int mic = LoadModule(std::string("module-remap-source master=benchmicfeed.monitor "
                                         "source_name=") +
                             kMicName + " source_properties=device.description=" + kMicName);
  int rc = 0;
  {
    test_support::TonePlayer system("speakers", 1000, 0.4);
    test_support::TonePlayer voice("benchmicfeed", 300, 0.4);
    if (feed < 0 || mic < 0 || !system.Started() || !voice.Started()) {
      std::fprintf(stderr, "cannot set up the sources on the PulseAudio daemon\n");
      rc = 2;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      char exe[4096] = {0};
      if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return 2;
      std::printf("%u cores\n", std::thread::hardware_concurrency());
      RecorderRowSetup setup;
      setup.self = exe;
      setup.systemSink = "speakers";
      setup.microphone = kMicName;
      setup.folder = folder;
      setup.seconds = seconds;
      const bool steadyOnly = only == "steady";
      setup.withFfmpeg = !steadyOnly;
      std::printf("load average before: %s\n", LoadAverage().c_str());
      std::map<int, std::vector<RecorderRow>> rows;
      for (int run = 1; run <= runs; ++run) {
        for (int format : {0, 1}) {
          const bool mp3 = format == 0;
          const bool wanted = only.empty() || only == (mp3 ? "mp3" : "wav") || (steadyOnly && mp3);
          if (!wanted) continue;
          setup.format = format;
          const RecorderRow row = MeasureRecorderRow(setup);
          std::printf(
              "\n%s, run %d: %.1f s of system sound + microphone, mixed, 44100 Hz stereo%s (load average "
              "%s)\n",
              mp3 ? "mp3" : "wav", run, seconds, mp3 ? ", 128 kbit/s" : ", 16-bit", LoadAverage().c_str());
          PrintRecorderRow(mp3 ? "mp3" : "wav", row);
          std::fflush(stdout);
          if (!row.Ok(mp3, setup.withFfmpeg)) rc = 1;
          rows[format].push_back(row);
        }
      }
      for (auto& [format, measured] : rows) PrintRecorderMedians(format == 0 ? "mp3" : "wav", measured);
      if (!steadyOnly) {
        // As the program records by default: the system sound and a
        // microphone, the server's default, the tone's, or one that delivers
        // nothing at all (its device suspended: a stop cannot wait for its
        // clock).
        const int hushed = LoadModule(
            "module-null-sink sink_name=benchhushed "
            "sink_properties=device.description=benchhushed");
        const int hushedMic = LoadModule(
            "module-remap-source master=benchhushed.monitor source_name=benchhushedmic "
            "source_properties=device.description=benchhushedmic");
        if (std::system("pactl suspend-sink benchhushed 1") != 0) std::fprintf(stderr, "cannot suspend benchhushed\n");
        std::printf("\nthe stop, system sound + microphone, %.1f s, medians of %d runs (lowest-highest):\n", seconds,
                    runs);
        for (const char* microphone : {"microphone", kMicName, "benchhushedmic"}) {
          for (int format : {0, 1}) {
            const bool mp3 = format == 0;
            if (only != "stop" && !only.empty() && only != (mp3 ? "mp3" : "wav")) continue;
            setup.format = format;
            setup.microphone = microphone;
            std::vector<RecorderRow> stops;
            for (int run = 1; run <= runs; ++run) stops.push_back(MeasureRecorderStop(setup));
            PrintRecorderStops((std::string(mp3 ? "mp3" : "wav") + ", microphone " + microphone).c_str(), stops);
          }
        }
        UnloadModule(hushedMic);
        UnloadModule(hushed);
      }
      std::printf("load average after: %s\n", LoadAverage().c_str());
    }
  }
  UnloadModule(mic);
  UnloadModule(feed);
  rmdir(folder);
  return rc;
}
