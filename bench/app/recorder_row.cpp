/*
 * Measures a recording made through COutputRecorder against other programs doing the same work or
 * a part of it, and prints the figures. MeasureRecorderRow starts setup.self as a child, which
 * RunRecorderRowChild recognises by a flag; RecordChild records there and leaves its inner figures
 * in a .stats file, while RunChild takes the processor time and peak memory of the whole child.
 * For MP3 the finished recording is decoded and encoded again by lame, so the recorder has to run
 * first and its file is removed last. The results gather in a RecorderRow, and the print functions
 * turn one row, or the medians of several, into text.
 */
#include "recorder_row.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "capture_alone.h"
#include "figure_line.h"
#include "process_probe.h"
#include "support/Process.h"

namespace {

// Passed as the first argument to setup.self, which therefore has to be a program that hands its
// arguments to RunRecorderRowChild.
const char* kChildFlag = "--recorder-row-child";
const char* kCaptureChildFlag = "--capture-alone-child";
// FFmpeg's filter library: the recorder mixes on its own and must not load
// it (with it come some thirty more libraries).
const char* kFilterLibrary = "libavfilter.so";

// `code` starts at 1, so a recording that never reports its end makes the child fail; `closedAtNs`
// starts at 0, which RecordChild reads as a file close that was not reported.
struct EndListener : IOutputCall {
  int code = 1;
  // When the file was closed: the program lists the recording on that
  // event.
  std::atomic<int64_t> closedAtNs{0};
  int OnOutput(COutputCallInfo* info) override {
    if (info->type == COutputCallInfo::kFileClosed)
      closedAtNs = std::chrono::steady_clock::now().time_since_epoch() / std::chrono::nanoseconds(1);
    if (info->type == COutputCallInfo::kRecordingEnded) code = info->code;
    return 0;
  }
};

// User and system time of all threads of this process, those that have ended included. That makes
// it fit for figures taken across the recorder's stop, unlike ProcessCpuSeconds, which adds up
// live threads only.
double OwnCpuSeconds() {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

// Processor seconds of this process's threads so far, and their number,
// by thread name (the recorder names its threads).
std::map<std::string, std::pair<double, int>> ThreadCpuByName() {
  std::map<std::string, std::pair<double, int>> byName;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    // Counting starts after the last ')', since a name may hold spaces. The text there begins with
    // field 3, so eleven words are skipped before user and system time, fields 14 and 15.
    std::istringstream rest(line.substr(close + 1));
    std::string skip;
    for (int field = 3; field <= 13; ++field) rest >> skip;  // state .. cmajflt
    long user = 0, system = 0;
    if (!(rest >> user >> system)) continue;
    auto& entry = byName[line.substr(open + 1, close - open - 1)];
    entry.first += (user + system) / tick;
    ++entry.second;
  }
  return byName;
}

// Both sources mixed, 44100 Hz stereo: the system sound from the default
// sink, the microphone named.
int RecordChild(double seconds, const std::string& path, int format, int kbps, const std::string& microphone) {
  // Where the child's processor time goes: loading the program and its
  // libraries, opening the devices, recording, stopping.
  const double loaded = OwnCpuSeconds();
  // Declared before the recorder and so destroyed after it: the recorder's settings hold a pointer
  // to it.
  EndListener listener;
  COutputRecorder recorder;
  recorder.settings.output_device = 2;
  recorder.settings.output_mic_name = Utf8ToWide(microphone);
  recorder.settings.output_mic_id = Utf8ToWide(microphone);
  recorder.settings.output_format = format;
  recorder.settings.output_quality = kbps;
  recorder.settings.output_samplerate = 44100;
  recorder.settings.output_channel = 2;
  recorder.settings.output_file = Utf8ToWide(path);
  recorder.settings.output_call = &listener;
  recorder.Start();
  const double started = OwnCpuSeconds();
  // The libraries are read while the recording runs (the writer's and the
  // encoder's are loaded by then), before the steady state's stretch.
  const double settle = std::min(kSettleSeconds, seconds / 2);
  std::this_thread::sleep_for(std::chrono::duration<double>(settle));
  const std::vector<std::string> libraries = MappedLibraries(0);
  // Taken after the library list, so that the cost of reading it counts towards the recording as a
  // whole (`recorded` less `started`) but not towards the steady state.
  const double settled = OwnCpuSeconds();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds - settle));
  const double recorded = OwnCpuSeconds();
  // The threads are listed before Stop because a thread that has ended is no longer under
  // /proc/self/task. `recorded` has been read already and `stopAt` has not, so this listing adds
  // to the printed cpu time of the stop but not to its wall time.
  std::string threads;
  for (const auto& [name, usage] : ThreadCpuByName()) {
    char text[96];
    std::snprintf(text, sizeof text, "%s%s %.2f (%d)", threads.empty() ? "" : ", ", name.c_str(), usage.first,
                  usage.second);
    threads += text;
  }
  const auto stopAt = std::chrono::steady_clock::now();
  recorder.Stop();
  const double stopReturned = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopAt).count();
  // Both readings are nanoseconds of the steady clock, so their difference divided by 1e9 is the
  // wall time in seconds. -1 stands for a file close that was not reported.
  const double stopToClosed =
      listener.closedAtNs > 0
          ? (listener.closedAtNs.load() - stopAt.time_since_epoch() / std::chrono::nanoseconds(1)) / 1e9
          : -1;
  const double stopped = OwnCpuSeconds();
  // Scaled to a minute: 0.5 cpu s over a stretch of 20 s gives 0.5 * 60 / 20 = 1.5. When the
  // recording is shorter than twice kSettleSeconds, the settling time was cut to half of it, so no
  // steady figure is given and -1 is written instead.
  const double steady = settle >= kSettleSeconds ? (recorded - settled) * 60.0 / (seconds - settle) : -1;
  const bool filter = HasLibrary(libraries, kFilterLibrary);
  std::printf("  recorder's cpu s: start-up %.3f, opening %.3f, recording %.3f, stop %.3f\n", loaded, started - loaded,
              recorded - started, stopped - recorded);
  std::printf("  recorder's threads before the stop, cpu s (threads): %s\n", threads.c_str());
  std::fflush(stdout);
  if (FILE* f = std::fopen((path + ".stats").c_str(), "w")) {
    // ReadChildStats reads these seven values back by position, so their order and number must
    // change in both places. The opening is written as a difference, without the loading time that
    // stands before it.
    std::fprintf(f, "%.6f %.6f %.6f %zu %d %.6f %.6f\n", loaded, started - loaded, steady, libraries.size(),
                 filter ? 1 : 0, stopToClosed, stopReturned);
    std::fclose(f);
  }
  return listener.code == 0 ? 0 : 1;
}

// Runs a program with an argument vector (no shell) and waits for it; its
// usage alone, as the runner reaps it. `during` runs on this thread while
// the program does (on this process's time, not the child's), given its
// process id and, with `withInput`, a pipe into its standard input that is
// closed after. Its output goes where this program's goes.
ProcessUsage RunChild(const std::vector<std::string>& args,
                      const std::function<void(pid_t pid, int input)>& during = nullptr, bool withInput = false) {
  test_support::Command command(args);
  if (withInput) command.in = test_support::Stream::Pipe();
  ProcessUsage usage;
  test_support::Process child(std::move(command));
  if (!child.Started()) {
    std::fprintf(stderr, "cannot start %s: %s\n", args.front().c_str(), child.Error().c_str());
    return usage;
  }
  // `during` has to run before the wait, while the child can still be looked at and fed. The input
  // is closed between the two: a child that reads to the end of its input, as lame does when fed
  // live, would otherwise not finish, and Wait would not return.
  if (during) during(child.Pid(), child.InputFd());
  child.CloseInput();
  const test_support::Ending& ending = child.Wait();
  if (!ending.usage.known) return usage;
  usage.ok = ending.Succeeded();
  usage.cpuSeconds = ending.usage.cpuSeconds;
  usage.peakMiB = ending.usage.peakMiB;
  usage.voluntarySwitches = ending.usage.voluntarySwitches;
  return usage;
}

// The run of the median processor time of three: lame's encoding of a
// file is over in a tenth of a second, and on a shared machine one such
// burst took half as long again as the next.
ProcessUsage MedianOfRuns(const std::vector<std::string>& args) {
  std::vector<ProcessUsage> runs;
  for (int i = 0; i < 3; ++i) runs.push_back(RunChild(args));
  std::sort(runs.begin(), runs.end(),
            [](const ProcessUsage& a, const ProcessUsage& b) { return a.cpuSeconds < b.cpuSeconds; });
  for (const ProcessUsage& run : runs)
    if (!run.ok) return run;  // a failed run fails the figure
  // Sorted by time, the middle of the three is the median: 0.11, 0.19 and 0.12 s give 0.12,
  // untouched by the slow run. The whole usage of that run is returned, so its memory and switches
  // belong to the same run as its time.
  return runs[1];
}

// Writes a file of 16-bit stereo PCM at 44100 Hz into `fd` as a recording
// hands its audio on: a tenth of a second at a time, each when its time
// has come. The processor time process `pid` takes per minute of audio
// from kSettleSeconds to the end, when the file is that long, goes to
// `steady`.
void FeedLive(const std::string& pcmPath, pid_t pid, int fd, double* steady) {
  std::ifstream pcm(pcmPath, std::ios::binary);
  // A tenth of a second: 4410 frames of 2 channels with 2 bytes each, 17640 bytes.
  constexpr size_t kPiece = 44100 / 10 * 2 * 2;
  constexpr int kSettlePieces = static_cast<int>(kSettleSeconds * 10);
  std::vector<char> piece(kPiece);
  const auto start = std::chrono::steady_clock::now();
  double settled = -1;
  int n = 0;
  for (; pcm; ++n) {
    pcm.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const size_t got = static_cast<size_t>(pcm.gcount());
    if (got == 0) break;
    // Every piece is due at a time counted from the start, so a late write does not push back the
    // ones after it: piece 30 is due 3 s in.
    std::this_thread::sleep_until(start + std::chrono::milliseconds(100) * n);
    // Read before piece kSettlePieces is written, so the stretch measured begins with that piece.
    if (n == kSettlePieces) settled = ProcessCpuSeconds(pid);
    // write may take only part of a piece, so it is repeated for the rest. On an error, such as a
    // pipe that lame no longer reads, the function returns and `steady` keeps the value it had.
    for (size_t done = 0; done < got;) {
      const ssize_t put = write(fd, piece.data() + done, got - done);
      if (put <= 0) return;
      done += static_cast<size_t>(put);
    }
  }
  // The last piece's encoding, before the end of input makes lame finish.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Read while the pipe is still open, as RunChild closes it after this function returns: once
  // lame has ended, its threads' times can no longer be read.
  const double ended = ProcessCpuSeconds(pid);
  // Without a reading at both ends, or with audio no longer than the settling time, `steady` is
  // left alone. With 50 settling pieces out of 250, the difference covers 200 pieces, or 20 s, and
  // is multiplied by 60 / 20 = 3.
  if (settled >= 0 && ended >= settled && n > kSettlePieces)
    *steady = (ended - settled) * 60.0 / ((n - kSettlePieces) / 10.0);
}

struct ChildStats {
  double startup = -1, opening = -1, steady = -1;
  int libraries = -1;
  bool filter = false;
  // Wall seconds from the stop to the file's close (where the program lists
  // the recording) and to Stop's return.
  double stopToClosed = -1, stopReturned = -1;
};

ChildStats ReadChildStats(const std::string& path) {
  ChildStats stats;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    int filter = 0;
    if (std::fscanf(f, "%lf %lf %lf %d %d %lf %lf", &stats.startup, &stats.opening, &stats.steady, &stats.libraries,
                    &filter, &stats.stopToClosed, &stats.stopReturned) != 7)
      stats = ChildStats();
    stats.filter = filter != 0;
    std::fclose(f);
  }
  // Removed once read, so that a later run whose child fails cannot pick up these figures.
  std::remove(path.c_str());
  return stats;
}

long FileKiB(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size / 1024) : -1;
}

void PrintUsage(const char* who, const RecorderRow& row, const ProcessUsage& u, long fileKiB) {
  std::printf("%-10s %8.3f %16.3f %12.1f %14.1f %10ld%s\n", who, u.cpuSeconds, row.PerMinute(u), u.peakMiB,
              row.seconds > 0 ? u.voluntarySwitches / row.seconds : 0, fileKiB, u.ok ? "" : "  (failed)");
}

}  // namespace

// Returns false, with `exitCode` untouched, when the arguments are not those of a child. The two
// forms differ in flag and in count, the program's own name included: 6 for the bare capture, 7
// for the recorder. The order of the arguments has to match the lists that MeasureRecorderRow and
// MeasureRecorderStop build.
bool RunRecorderRowChild(int argc, char** argv, int* exitCode) {
  if (argc == 6 && std::strcmp(argv[1], kCaptureChildFlag) == 0) {
    const double seconds = std::atof(argv[2]);
    const CaptureAloneFigures figures = CaptureAlone(argv[3], argv[4], seconds, std::min(kSettleSeconds, seconds / 2));
    if (FILE* f = std::fopen(argv[5], "w")) {
      std::fprintf(f, "%.6f %.3f\n", figures.steady, figures.chunksPerSecond);
      std::fclose(f);
    }
    *exitCode = figures.steady > 0 ? 0 : 1;
    return true;
  }
  if (argc != 7 || std::strcmp(argv[1], kChildFlag) != 0) return false;
  *exitCode = RecordChild(std::atof(argv[2]), argv[3], std::atoi(argv[4]), std::atoi(argv[5]), argv[6]);
  return true;
}

// Runs the jobs one after another, each waited for before the next starts, so that they do not
// compete for the processor. Fields of a step that is skipped keep their defaults.
RecorderRow MeasureRecorderRow(const RecorderRowSetup& setup) {
  RecorderRow row;
  row.seconds = setup.seconds;
  // Format 0 is treated as MP3 and any other as WAV, for the file's ending as well as for ffmpeg's
  // codec. Bare capture and lame are run for MP3 only.
  const bool mp3 = setup.format == 0;
  const std::string extension = mp3 ? ".mp3" : ".wav";
  const std::string ours = setup.folder + "/recorder" + extension;
  const std::string theirs = setup.folder + "/ffmpeg" + extension;
  const std::string length = std::to_string(setup.seconds);
  const std::string kbps = std::to_string(setup.kbps);

  row.recorder = RunChild({setup.self, kChildFlag, length, ours, std::to_string(setup.format), kbps, setup.microphone});
  row.recorderFileKiB = FileKiB(ours);
  const ChildStats stats = ReadChildStats(ours + ".stats");
  row.recorderStartup = stats.startup;
  row.recorderOpening = stats.opening;
  row.recorderSteady = stats.steady;
  row.recorderLibraries = stats.libraries;
  row.recorderMapsFilter = stats.filter;
  row.stopToClosed = stats.stopToClosed;
  row.stopReturned = stats.stopReturned;

  auto ffmpegJob = [&](const std::string& audioSeconds) {
    std::vector<std::string> ffmpeg = {"ffmpeg",
                                       "-nostdin",
                                       "-loglevel",
                                       "error",
                                       "-y",
                                       "-f",
                                       "pulse",
                                       "-i",
                                       setup.systemSink + ".monitor",
                                       "-f",
                                       "pulse",
                                       "-i",
                                       setup.microphone,
                                       "-filter_complex",
                                       "[0:a][1:a]amix=inputs=2",
                                       "-c:a",
                                       mp3 ? "libmp3lame" : "pcm_s16le"};
    if (mp3) {
      ffmpeg.push_back("-b:a");
      ffmpeg.push_back(kbps + "k");
    }
    // ffmpeg applies options to the file named after them, so these have to stand between the
    // inputs and the output's name: here -t limits the output, while before an -i it would limit
    // that input.
    for (const char* a : {"-ar", "44100", "-ac", "2", "-t"}) ffmpeg.push_back(a);
    ffmpeg.push_back(audioSeconds);
    ffmpeg.push_back(theirs);
    return ffmpeg;
  };
  if (setup.withFfmpeg) {
    row.ffmpeg = RunChild(ffmpegJob(length), [&](pid_t pid, int) {
      std::this_thread::sleep_for(std::chrono::duration<double>(std::min(kSettleSeconds, setup.seconds / 2)));
      const std::vector<std::string> libraries = MappedLibraries(pid);
      // An empty list means that the maps could not be read, say because ffmpeg has ended already;
      // the count then keeps its default instead of a 0 that would look like a result.
      if (!libraries.empty()) row.ffmpegLibraries = static_cast<int>(libraries.size());
    });
    row.ffmpegFileKiB = FileKiB(theirs);
    std::remove(theirs.c_str());
    // With a length of 0 ffmpeg loads and sets itself up but records nothing, so the usage of this
    // whole run is its start-up. It may write `theirs` again, which is why that file is removed
    // once more at the end.
    row.ffmpegStartup = RunChild(ffmpegJob("0"));
  }

  if (mp3 && row.recorder.ok) {
    // Capturing the same two sources and nothing more: the floor under the
    // recorder's capture, as lame's is under its encoding.
    const std::string stats = setup.folder + "/capture-alone.stats";
    row.captureAlone =
        RunChild({setup.self, kCaptureChildFlag, length, setup.systemSink + ".monitor", setup.microphone, stats});
    if (FILE* f = std::fopen(stats.c_str(), "r")) {
      if (std::fscanf(f, "%lf %lf", &row.captureAloneSteady, &row.captureChunksPerSecond) != 2)
        row.captureAloneSteady = row.captureChunksPerSecond = -1;
      std::fclose(f);
    }
    std::remove(stats.c_str());
  }

  if (mp3 && row.recorder.ok) {
    // The recorder's own audio as 16-bit PCM, encoded by lame with the
    // recorder's settings: constant bit rate, 44100 Hz, joint stereo and
    // the encoder library's default quality, which is also what the
    // recorder's encoder runs at. Without the loudness (ReplayGain)
    // analysis lame's command line adds by default: the recorder's encoder
    // does no such pass, so with it lame would do more than the floor.
    const std::string pcm = setup.folder + "/recorder.pcm";
    const std::string floor = setup.folder + "/lame.mp3";
    const ProcessUsage decoded = RunChild({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", ours, "-f", "s16le",
                                           "-c:a", "pcm_s16le", "-ar", "44100", "-ac", "2", pcm});
    // Raw PCM carries no header, so these options tell lame what the ffmpeg command above writes:
    // -s 44.1 matches -ar 44100, and the signed little-endian 16 bits match s16le. A change to one
    // command has to be made in the other.
    const std::vector<std::string> lame = {
        "lame",     "--silent",        "-r", "-s", "44.1", "--bitwidth", "16",
        "--signed", "--little-endian", "-b", kbps, "-m",   "j",          "--noreplaygain"};
    if (decoded.ok) {
      std::vector<std::string> fromFile = lame;
      fromFile.push_back(pcm);
      fromFile.push_back(floor);
      row.lame = MedianOfRuns(fromFile);
      // The same command on an empty input shows what lame costs before any audio, the start-up
      // that PrintRecorderRow names as taken off its steady figure.
      std::vector<std::string> empty = lame;
      empty.push_back("/dev/null");
      empty.push_back(floor);
      row.lameStartup = MedianOfRuns(empty);
      // Encodes the same PCM again, but from standard input and at the pace of a recording. lame
      // then works in short bursts instead of in one go, so the cost of waking up for each piece
      // is in the figure.
      std::vector<std::string> live = lame;
      live.push_back("-");
      live.push_back(floor);
      std::signal(SIGPIPE, SIG_IGN);  // a lame that fails ends the feed, not this program
      row.lameLive = RunChild(
          live, [&](pid_t pid, int fd) { FeedLive(pcm, pid, fd, &row.lameLiveSteady); }, true);
    }
    std::remove(pcm.c_str());
    std::remove(floor.c_str());
  }
  std::remove(ours.c_str());
  std::remove(theirs.c_str());
  return row;
}

// A shorter form of MeasureRecorderRow for the stop times: the recorder runs alone, with no
// reference beside it. Only its usage, start-up and stop fields are filled, and PrintRecorderStops
// reads the last of these. The file has a name of its own, apart from the one MeasureRecorderRow
// records to.
RecorderRow MeasureRecorderStop(const RecorderRowSetup& setup) {
  RecorderRow row;
  row.seconds = setup.seconds;
  const std::string ours = setup.folder + "/stop" + (setup.format == 0 ? ".mp3" : ".wav");
  row.recorder = RunChild({setup.self, kChildFlag, std::to_string(setup.seconds), ours, std::to_string(setup.format),
                           std::to_string(setup.kbps), setup.microphone});
  const ChildStats stats = ReadChildStats(ours + ".stats");
  row.recorderStartup = stats.startup;
  row.stopToClosed = stats.stopToClosed;
  row.stopReturned = stats.stopReturned;
  std::remove(ours.c_str());
  return row;
}

void PrintRecorderRow(const char* job, const RecorderRow& row) {
  std::printf("%-10s %8s %16s %12s %14s %10s\n", job, "cpu s", "cpu s/min audio", "peak MiB", "vol. cs/s audio",
              "file KiB");
  PrintUsage("recorder", row, row.recorder, row.recorderFileKiB);
  // A reference that was not run has neither `ok` nor any processor time and gets no line; one
  // that failed after using some gets its line, marked as failed. The same test serves the
  // references below.
  if (row.ffmpeg.ok || row.ffmpeg.cpuSeconds > 0) PrintUsage("ffmpeg", row, row.ffmpeg, row.ffmpegFileKiB);
  if (row.lame.ok || row.lame.cpuSeconds > 0) PrintUsage("lame", row, row.lame, -1);
  if (row.lameLive.ok || row.lameLive.cpuSeconds > 0) PrintUsage("lame live", row, row.lameLive, -1);
  if (row.captureAlone.ok || row.captureAlone.cpuSeconds > 0) PrintUsage("capture", row, row.captureAlone, -1);
  if (row.recorderStartup >= 0)
    std::printf(
        "start-up, cpu s: recorder %.3f (loading %.3f, opening %.3f), ffmpeg %.3f (the same command, no "
        "audio): ratio %.2f (goal <= 1)\n",
        row.recorderStartup + row.recorderOpening, row.recorderStartup, row.recorderOpening,
        row.ffmpegStartup.cpuSeconds, row.StartupVsFfmpeg());
  if (row.recorderSteady > 0) {
    std::printf("steady state after the first %.0f s, cpu s per minute of audio: recorder %.3f", kSettleSeconds,
                row.recorderSteady);
    if (row.LameSteady() > 0)
      std::printf(
          ", lame %.3f (its start-up %.3f s taken off), lame live %.3f: ratio %.2f (goal <= 1.3), against "
          "lame live %.2f",
          row.LameSteady(), row.lameStartup.cpuSeconds, row.lameLiveSteady, row.SteadyVsLame(), row.SteadyVsLameLive());
    std::printf("\n");
    if (row.captureAloneSteady > 0)
      std::printf(
          "  capture alone (the same two sources, %.0f chunks a second taken and dropped, nothing else) %.3f: "
          "lame + capture alone %.3f, recorder against them %.2f\n",
          row.captureChunksPerSecond, row.captureAloneSteady, row.LameSteady() + row.captureAloneSteady,
          row.SteadyVsFloor());
  }
  if (row.recorderLibraries >= 0)
    std::printf("mapped libraries while recording: recorder %d (the filter library %s), ffmpeg %d\n",
                row.recorderLibraries, row.recorderMapsFilter ? "LOADED" : "not loaded", row.ffmpegLibraries);
  if (row.stopToClosed >= 0)
    std::printf(
        "recorder's stop: file closed (listed) after %.3f s, Stop returned after %.3f s (goal: closed < 0.3 s)\n",
        row.stopToClosed, row.stopReturned);
  if (row.VsFfmpeg() > 0 && row.ffmpeg.peakMiB > 0 && row.ffmpeg.voluntarySwitches > 0)
    std::printf("ratio recorder/ffmpeg (%s): cpu %.2f, peak memory %.2f, context switches %.2f\n", job, row.VsFfmpeg(),
                row.recorder.peakMiB / row.ffmpeg.peakMiB,
                double(row.recorder.voluntarySwitches) / row.ffmpeg.voluntarySwitches);
  if (row.VsLame() > 0)
    std::printf("ratio recorder/lame (%s): cpu %.2f; recorder/lame live %.2f; recorder less its start-up/lame %.2f\n",
                job, row.VsLame(), row.VsLameLive(), row.JobVsLame());
}

namespace {

// A run's figure when its process ended well, else 0 (left out of the
// medians: a reference that failed, say on a full disk, is no reference).
double IfOk(const ProcessUsage& u, double figure) { return u.ok ? figure : 0; }

// The values that were measured (above 0), sorted, and their median (-1
// when none was).
double MeasuredMedian(std::vector<double>& values) {
  // The caller's vector itself is cut down and sorted; MedianText relies on this to find the
  // lowest and highest value at its two ends. Written as !(v > 0), the test also drops a NaN,
  // which would upset the sorting. A 0 or -1, the marks of a figure not taken, goes the same way:
  // -1, 3, 0, 1, 10, 2 leaves 1, 2, 3, 10, and the median is (2 + 3) / 2 = 2.5.
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !(v > 0); }), values.end());
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Processor seconds per minute of audio as a share of one core.
std::string CoreShare(double perMinute) {
  // 1.2 cpu s per minute of audio is 1.2 / 60, or 2.00 % of a core; a median of -1, with nothing
  // measured, gives a dash.
  return perMinute > 0 ? FigureText("%.2f %% of a core", perMinute / 60.0 * 100.0) : "-";
}

// "median (lowest-highest)" of the values that were measured (above 0).
std::string MedianText(std::vector<double> values, const char* format = "%.2f") {
  // `values` is a copy, so the caller's vector keeps its order. The median has to be taken before
  // the test for empty, as it removes the unmeasured values: 0, 4, 1, 2 becomes "2.00
  // (1.00-4.00)", and 0, -1 becomes "-".
  const double median = MeasuredMedian(values);
  if (values.empty()) return "-";
  char text[96];
  char part[32];
  std::snprintf(part, sizeof part, format, median);
  std::string out = part;
  std::snprintf(part, sizeof part, format, values.front());
  std::snprintf(text, sizeof text, " (%s-", part);
  out += text;
  std::snprintf(part, sizeof part, format, values.back());
  out += std::string(part) + ")";
  return out;
}

}  // namespace

void PrintRecorderStops(const char* job, const std::vector<RecorderRow>& rows) {
  std::vector<double> closed, returned;
  for (const RecorderRow& r : rows) {
    closed.push_back(r.stopToClosed);
    returned.push_back(r.stopReturned);
  }
  std::printf("  %s: stop to its file closed (listed) %s s, to Stop's return %s s (goal: closed < 0.3 s)\n", job,
              MedianText(closed, "%.3f").c_str(), MedianText(returned, "%.3f").c_str());
}

void PrintRecorderMedians(const char* job, const std::vector<RecorderRow>& rows) {
  // Takes one figure from every run. The ratios below are formed within each run before the median
  // is taken, so a printed ratio need not equal the quotient of the printed medians: recorder
  // times of 1, 4, 3 against 1, 2, 3 have a median ratio of 1, though their medians are 3 and 2.
  auto column = [&](auto get) {
    std::vector<double> v;
    for (const RecorderRow& r : rows) v.push_back(get(r));
    return v;
  };
  std::printf("\n%s, medians of %zu runs (lowest-highest), cpu s per minute of audio:\n", job, rows.size());
  std::printf(
      "  recorder %s, ffmpeg %s",
      MedianText(column([](const RecorderRow& r) { return IfOk(r.recorder, r.PerMinute(r.recorder)); })).c_str(),
      MedianText(column([](const RecorderRow& r) { return IfOk(r.ffmpeg, r.PerMinute(r.ffmpeg)); })).c_str());
  std::printf(
      ", lame %s, lame live %s\n",
      MedianText(column([](const RecorderRow& r) { return IfOk(r.lame, r.PerMinute(r.lame)); })).c_str(),
      MedianText(column([](const RecorderRow& r) { return IfOk(r.lameLive, r.PerMinute(r.lameLive)); })).c_str());
  // A run without stats has -1 for both loading and opening, so their sum is -2 and is dropped
  // just as a single -1 is.
  std::printf(
      "  recorder's start-up %s cpu s (loading and opening %s), ffmpeg's %s\n",
      MedianText(column([](const RecorderRow& r) { return r.recorderStartup; }), "%.3f").c_str(),
      MedianText(column([](const RecorderRow& r) { return r.recorderStartup + r.recorderOpening; }), "%.3f").c_str(),
      MedianText(column([](const RecorderRow& r) { return IfOk(r.ffmpegStartup, r.ffmpegStartup.cpuSeconds); }), "%.3f")
          .c_str());
  std::printf("  start-up recorder/ffmpeg %s (goal <= 1)\n",
              MedianText(column([](const RecorderRow& r) { return r.StartupVsFfmpeg(); })).c_str());
  std::printf(
      "  mapped libraries: recorder %s, ffmpeg %s; peak memory MiB: recorder %s, ffmpeg %s, "
      "recorder/ffmpeg %s\n",
      MedianText(column([](const RecorderRow& r) { return double(r.recorderLibraries); }), "%.0f").c_str(),
      MedianText(column([](const RecorderRow& r) { return IfOk(r.ffmpeg, r.ffmpegLibraries); }), "%.0f").c_str(),
      MedianText(column([](const RecorderRow& r) { return IfOk(r.recorder, r.recorder.peakMiB); }), "%.1f").c_str(),
      MedianText(column([](const RecorderRow& r) { return IfOk(r.ffmpeg, r.ffmpeg.peakMiB); }), "%.1f").c_str(),
      MedianText(column([](const RecorderRow& r) {
        // Needs both programs to have ended well: the inner IfOk gives 0 for a failed recorder,
        // the outer one for a failed ffmpeg, and a 0 is left out of the median.
        return r.ffmpeg.peakMiB > 0 ? IfOk(r.ffmpeg, IfOk(r.recorder, r.recorder.peakMiB / r.ffmpeg.peakMiB)) : 0;
      })).c_str());
  for (const RecorderRow& r : rows)
    if (r.recorderMapsFilter) {
      std::printf("  the recorder LOADED the filter library\n");
      break;
    }
  std::printf("  recorder's stop to its file closed (listed) %s s, to Stop's return %s s (goal: closed < 0.3 s)\n",
              MedianText(column([](const RecorderRow& r) { return r.stopToClosed; }), "%.3f").c_str(),
              MedianText(column([](const RecorderRow& r) { return r.stopReturned; }), "%.3f").c_str());
  std::printf("  recorder/ffmpeg %s\n", MedianText(column([](const RecorderRow& r) { return r.VsFfmpeg(); })).c_str());
  // The part about lame is left out when VsLame is exactly 0 for every run, and also when there
  // are no rows, as two empty vectors are equal. One run with another value is enough to print it;
  // the zeros of the others are dropped by the medians.
  if (column([](const RecorderRow& r) { return r.VsLame(); }) != std::vector<double>(rows.size(), 0.0)) {
    std::printf("  recorder/lame %s, recorder/lame live %s\n",
                MedianText(column([](const RecorderRow& r) { return r.VsLame(); })).c_str(),
                MedianText(column([](const RecorderRow& r) { return r.VsLameLive(); })).c_str());
    std::printf("  recorder less its start-up/lame %s\n",
                MedianText(column([](const RecorderRow& r) { return r.JobVsLame(); })).c_str());
    std::printf(
        "  steady state, cpu s per minute of audio after the first %.0f s: recorder %s, lame %s, lame live "
        "%s\n",
        kSettleSeconds, MedianText(column([](const RecorderRow& r) { return r.recorderSteady; })).c_str(),
        MedianText(column([](const RecorderRow& r) { return r.LameSteady(); })).c_str(),
        MedianText(column([](const RecorderRow& r) { return r.lameLiveSteady; })).c_str());
    std::printf("  steady state recorder/lame %s (goal <= 1.3), recorder/lame live %s\n",
                MedianText(column([](const RecorderRow& r) { return r.SteadyVsLame(); })).c_str(),
                MedianText(column([](const RecorderRow& r) { return r.SteadyVsLameLive(); })).c_str());
    std::printf(
        "  capture alone %s cpu s per minute of audio (%s chunks a second), against lame %s; recorder/(lame + "
        "capture alone) %s\n",
        MedianText(column([](const RecorderRow& r) { return r.captureAloneSteady; }), "%.3f").c_str(),
        MedianText(column([](const RecorderRow& r) { return r.captureChunksPerSecond; }), "%.0f").c_str(),
        MedianText(column([](const RecorderRow& r) {
          // The 0 for a run that lacks either figure keeps that run out of the median and avoids
          // dividing by a value that is not positive.
          return r.captureAloneSteady > 0 && r.LameSteady() > 0 ? r.captureAloneSteady / r.LameSteady() : 0;
        })).c_str(),
        MedianText(column([](const RecorderRow& r) { return r.SteadyVsFloor(); })).c_str());
  }
  PrintRecorderFigures(job, rows);
}

// Hands the medians to PrintFigure, each value with its reference, its goal where it has one and,
// for some, the shares of a core. The stop's figure is printed whatever was measured, the others
// only when the medians they rest on are above 0.
void PrintRecorderFigures(const char* job, const std::vector<RecorderRow>& rows) {
  auto column = [&](auto get) {
    std::vector<double> v;
    for (const RecorderRow& r : rows) v.push_back(get(r));
    return v;
  };
  auto median = [&](auto get) {
    // MeasuredMedian takes its vector by reference and changes it, so it needs a named copy and
    // cannot be given the result of `column` directly.
    std::vector<double> v = column(get);
    return MeasuredMedian(v);
  };
  const std::string of = FigureText(" (%s, median of %zu runs)", job, rows.size());
  const double recorder = median([](const RecorderRow& r) { return IfOk(r.recorder, r.PerMinute(r.recorder)); });
  const double ffmpeg = median([](const RecorderRow& r) { return IfOk(r.ffmpeg, r.PerMinute(r.ffmpeg)); });
  if (ffmpeg > 0)
    PrintFigure("recorder: whole job's processor time against ffmpeg's" + of,
                MedianText(column([](const RecorderRow& r) { return r.VsFfmpeg(); })),
                FigureText("the ffmpeg command line, same job: %.2f cpu s per minute of audio, the recorder %.2f",
                           ffmpeg, recorder),
                "", "recorder " + CoreShare(recorder) + ", ffmpeg " + CoreShare(ffmpeg));
  if (ffmpeg > 0)
    PrintFigure("recorder: start-up against ffmpeg's" + of,
                MedianText(column([](const RecorderRow& r) { return r.StartupVsFfmpeg(); })),
                FigureText("ffmpeg's start-up: %.3f cpu s", median([](const RecorderRow& r) {
                             return IfOk(r.ffmpegStartup, r.ffmpegStartup.cpuSeconds);
                           })),
                "at most 1");
  PrintFigure("recorder: stop to its file closed" + of,
              MedianText(column([](const RecorderRow& r) { return r.stopToClosed; }), "%.3f") + " s",
              "the Stop call: the time from it until the program can list the file", "under 0.3 s");
  const double steady = median([](const RecorderRow& r) { return r.recorderSteady; });
  const double lame = median([](const RecorderRow& r) { return r.LameSteady(); });
  if (steady > 0 && lame > 0) {
    PrintFigure(
        "recorder: steady state against lame" + of,
        MedianText(column([](const RecorderRow& r) { return r.SteadyVsLame(); })),
        FigureText("lame encoding the same audio: %.3f cpu s per minute of audio, the recorder %.3f", lame, steady),
        "at most 1.3", "recorder " + CoreShare(steady) + ", lame " + CoreShare(lame));
    const double capture = median([](const RecorderRow& r) { return r.captureAloneSteady; });
    if (capture > 0) {
      PrintFigure("bare capture of the two sources against lame" + of, MedianText(column([](const RecorderRow& r) {
                    return r.captureAloneSteady > 0 && r.LameSteady() > 0 ? r.captureAloneSteady / r.LameSteady() : 0;
                  })),
                  FigureText("lame's encoding: %.3f cpu s per minute of audio, the capture %.3f", lame, capture), "",
                  "capture " + CoreShare(capture) + ", lame " + CoreShare(lame));
      // The reference text adds the medians of lame and of the capture, while the value is the
      // median of the runs' own ratios, so the one cannot be worked out from the other.
      PrintFigure("recorder: steady state against lame + bare capture" + of,
                  MedianText(column([](const RecorderRow& r) { return r.SteadyVsFloor(); })),
                  FigureText("lame + capture alone: %.3f cpu s per minute of audio", lame + capture), "");
    }
  }
}
