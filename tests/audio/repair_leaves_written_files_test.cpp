// The start's repair of recordings cut short changes only files its
// journal names and nobody writes. Files of the recordings' name
// form that other processes are still writing into an output folder while
// the store's start-up scan runs (through its real entry point, as the
// window does it: InterruptedRecordings, then RecoverInterruptedRecording
// for each one found): the program's own finished recordings copied back
// in slow writes, by a copier that holds the file open and by one that
// opens it for each write; a WAV writer's first header, a WAV growing, FFmpeg
// writing flac, mp3, ogg and m4a, a second copy of the program recording
// there. None of them is named in this home's journal: each ends byte for
// byte as written, and none is listed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputFile.h"
#include "base/CodePage.h"
#include "logic/InterruptedRecording.h"
#include "logic/RecordFileStore.h"
#include "logic/UnfinishedRecordings.h"
#include "recorder_events_helper.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/file_checkers_helper.h"
#include "recording_copies_helper.h"
#include "tone_writer_helper.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Format = audio_test::RecordingFormat;
using audio_test::MakeRecording;
const Format kFormats[] = {{"wav", 1, 0}, {"mp3", 0, 128}, {"ogg", 2, 6}, {"flac", 3, 5}, {"m4a", 5, 128}};

std::string Bytes(const std::string& path) { return audio_test::FileBytes(path); }

pid_t Fork(const std::function<void()>& child) {
  const pid_t pid = fork();
  if (pid == 0) {
    child();
    _exit(0);
  }
  return pid;
}

// A process writing the file at `path`; its pid is -1 once it has ended.
struct Writer {
  pid_t pid;
  std::string path;
};

bool AllDone(std::vector<Writer>& writers) {
  bool done = true;
  for (Writer& writer : writers) {
    if (writer.pid <= 0) continue;
    int status = 0;
    if (waitpid(writer.pid, &status, WNOHANG) == writer.pid) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer of " << writer.path << ": " << status;
      writer.pid = -1;
    } else {
      done = false;
    }
  }
  return done;
}

// A data folder of its own for the store, as a fresh home has.
class StartScan : public ::testing::Test {
 protected:
  void SetUp() override {
    data = scratch.path() + "/data";
    out = scratch.path() + "/out";
    source = scratch.path() + "/backup";
    for (const std::string& folder : {data, out, source}) ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((data + "/Quorvale").c_str(), 0700), 0);
    const char* before = std::getenv("XDG_DATA_HOME");
    if (before) previous = before;
    setenv("XDG_DATA_HOME", data.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUORVALE_UNFINISHED_FOUND_GATE");
    if (previous.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", previous.c_str(), 1);
  }

  // The start: what the scan finds, repaired as the window has it done;
  // the paths it lists (every one found that was not removed).
  std::vector<std::string> Start() {
    CRecordFileStore store(CRecordFileStore::Load::kNow);
    store.SetOutputFolders({Utf8ToWide(out)});
    std::vector<std::string> listed;
    for (const std::wstring& path : store.InterruptedRecordings(store.Journal().Recorded())) {
      const CInterruptedRecording repaired = RecoverInterruptedRecording(path);
      if (!repaired.removed) listed.push_back(WideToUtf8(path));
    }
    ++starts;
    return listed;
  }

  // Starts again and again while writers are at it; a path a start lists
  // while its writer still runs is a failure. Every path listed is kept.
  void StartWhileWritten(std::vector<Writer>& writers) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!AllDone(writers) && std::chrono::steady_clock::now() < until) {
      const std::vector<std::string> now = Start();
      AllDone(writers);
      for (const std::string& path : now) {
        listed.push_back(path);
        for (const Writer& writer : writers)
          if (writer.path == path && writer.pid > 0) ADD_FAILURE() << path << " was listed while it was still written";
      }
      std::this_thread::sleep_for(100ms);
    }
  }

  audio_test::ScratchFolder scratch;
  std::string data, out, source, previous;
  int starts = 0;
  std::vector<std::string> listed;  // by the starts while the files were written
};

// Copies `from` to `to` at `bytesPerSecond` in writes of `chunk` bytes; with
// `holdOpen` false the file is opened again for each write and closed after
// it, as some copiers and network shares do.
[[noreturn]] void CopySlowly(const std::string& from, const std::string& to, size_t chunk, double bytesPerSecond,
                             bool holdOpen) {
  const std::string bytes = Bytes(from);
  int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) _exit(2);
  const auto pause = std::chrono::duration<double>(static_cast<double>(chunk) / bytesPerSecond);
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    if (!holdOpen && fd < 0) fd = open(to.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const size_t count = std::min(chunk, bytes.size() - at);
    if (fd < 0 || write(fd, bytes.data() + at, count) != static_cast<ssize_t>(count)) _exit(3);
    if (!holdOpen) {
      close(fd);
      fd = -1;
    }
    std::this_thread::sleep_for(pause);
  }
  if (fd >= 0) close(fd);
  _exit(0);
}

struct Copied {
  std::string from, to;
  bool finished;
};

// The program's own recordings in each format, finished, and two it left
// unfinished (a kill's), copied in from a backup folder.
std::vector<Copied> OwnRecordingsToCopy(const std::string& source, const std::string& out) {
  std::vector<Copied> copies;
  int n = 0;
  for (const Format& format : kFormats) {
    const std::string name = "2026-12-14__10-00-0" + std::to_string(n++) + "-0001." + format.extension;
    copies.push_back({source + "/" + name, out + "/" + name, true});
    MakeRecording(copies.back().from, format, 3.0, true);
  }
  for (const Format& format : {kFormats[2], kFormats[0]}) {
    const std::string name = "2026-12-14__10-00-0" + std::to_string(n++) + "-0002." + format.extension;
    copies.push_back({source + "/" + name, out + "/" + name, false});
    MakeRecording(copies.back().from, format, 3.0, false);
  }
  return copies;
}

void CheckCopies(const std::vector<Copied>& copies, std::vector<std::string> listedAfter) {
  for (const Copied& copy : copies) {
    SCOPED_TRACE(copy.to);
    const bool listed = std::find(listedAfter.begin(), listedAfter.end(), copy.to) != listedAfter.end();
    // Finished or left unfinished by a kill elsewhere, a copy is left as
    // it came: no journal here names it. Nor is it listed as a recording
    // cut short.
    EXPECT_TRUE(Bytes(copy.to) == Bytes(copy.from))
        << "changed: " << fs::file_size(copy.to) << " bytes, " << fs::file_size(copy.from) << " copied";
    EXPECT_FALSE(listed);
    if (copy.finished) {
      const audio_test::CheckerVerdict checker = audio_test::FormatCheckerAccepts(copy.to);
      EXPECT_TRUE(checker.ok) << checker.said;
    } else {
      const audio_test::DecodedFile d = audio_test::DecodeFile(copy.to);
      EXPECT_TRUE(d.ok) << d.error;
      EXPECT_GT(d.duration, 2.0);
    }
  }
}

class SlowCopy : public StartScan, public ::testing::WithParamInterface<bool> {};

TEST_P(SlowCopy, OwnRecordingsCopiedBackAreLeftAsWrittenAndNotListed) {
  const bool holdOpen = GetParam();
  const std::vector<Copied> copies = OwnRecordingsToCopy(source, out);
  if (HasFailure()) return;
  std::vector<Writer> copiers;
  // 100 KB/s in writes of 16 KiB (one every 0.16 s); the file opened anew
  // for each write in the second run.
  for (const Copied& copy : copies)
    copiers.push_back({Fork([&] { CopySlowly(copy.from, copy.to, 16 * 1024, 100e3, holdOpen); }), copy.to});
  StartWhileWritten(copiers);
  std::printf("[ figures ] %d starts while %zu files were copied in (%s)\n", starts, copies.size(),
              holdOpen ? "held open" : "opened for each write");
  // Once every copy is whole, the next start.
  for (const std::string& path : Start()) listed.push_back(path);
  CheckCopies(copies, listed);
}

INSTANTIATE_TEST_SUITE_P(Copiers, SlowCopy, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "HeldOpen" : "OpenedPerWrite"); });

// A WAV writer's first header: sizes not written yet, nothing after it.
std::string WavHeader() {
  std::string h(
      "RIFF\xff\xff\xff\xffWAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data\xff\xff\xff\xff",
      44);
  return h;
}

// What a WAV writer appends at a time: `bytes` of sound.
std::string Sound(size_t bytes) {
  std::string sound(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) sound[i] = static_cast<char>((i * 37) & 0x7f);
  return sound;
}

// Holds `path` open with `header` written, appending `grow` bytes of
// sound every 50 ms when `grow` is above 0, until `seconds` are over; then
// tells `report` (when one is given) how many times it appended, as a
// loaded machine gives it fewer turns than the time would hold.
[[noreturn]] void WriteAndHold(const std::string& path, const std::string& header, size_t grow, double seconds,
                               int report = -1) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 || write(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size())) _exit(2);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  const std::string sound = Sound(grow);
  uint64_t appended = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (grow && write(fd, sound.data(), sound.size()) != static_cast<ssize_t>(sound.size())) _exit(3);
    if (grow) ++appended;
    std::this_thread::sleep_for(50ms);
  }
  close(fd);
  if (report >= 0 && write(report, &appended, sizeof appended) != static_cast<ssize_t>(sizeof appended)) _exit(6);
  _exit(0);
}

// FFmpeg writing `seconds` of a sine into `path` (in real time with
// `live`), with the options the recorder gives its own muxers so that its
// files look like the recorder's; bit-exact, so that two runs give the
// same bytes.
std::vector<std::string> FfmpegArgs(const std::string& path, double seconds, bool live) {
  std::vector<std::string> args{"ffmpeg", "-nostdin", "-v", "error", "-y"};
  if (live) args.push_back("-re");
  args.insert(args.end(),
              {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=" + std::to_string(seconds), "-ac",
               "2", "-fflags", "+bitexact", "-flags:a", "+bitexact"});
  const std::string ext = path.substr(path.rfind('.') + 1);
  if (ext == "ogg") args.insert(args.end(), {"-c:a", "libvorbis", "-page_duration", "100000"});
  if (ext == "m4a")
    args.insert(args.end(), {"-movflags", "empty_moov+delay_moov+default_base_moof", "-frag_duration", "1000000"});
  if (ext == "wav") args.insert(args.end(), {"-rf64", "auto"});
  args.push_back(path);
  return args;
}

[[noreturn]] void Exec(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // Its output goes nowhere: the test's own is the report.
  const int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  execvp(argv[0], argv.data());
  _exit(127);
}

bool RunToEnd(const std::vector<std::string>& args) {
  const pid_t pid = Fork([&] { Exec(args); });
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Opens `path` for recording in `format` as the recorder's writer does;
// a writer process that cannot ends with 2.
void OpenAsTheRecorderDoes(COutputFile& file, const std::string& path, const Format& format) {
  CArgOutput settings;
  settings.output_format = format.id;
  settings.output_quality = format.quality;
  settings.output_file = Utf8ToWide(path);
  if (file.OpenForRecord(settings) != 0) _exit(2);
}

// A second copy of the program, with a data folder of its own, recording
// `seconds` of a sine there in real time.
[[noreturn]] void RecordLikeASecondCopy(const std::string& path, const Format& format, double seconds, bool live) {
  COutputFile file;
  OpenAsTheRecorderDoes(file, path, format);
  // Half a second at a time: whole frames of every encoder.
  for (int i = 0; i < static_cast<int>(seconds * 2); ++i) {
    audio_test::WriteTone(file, 0.5);
    if (file.HandToFile() != 0) _exit(3);
    if (live) std::this_thread::sleep_for(500ms);
  }
  _exit(file.Close() == 0 ? 0 : 4);
}

TEST_F(StartScan, FilesOtherProcessesWriteAreLeftAsWrittenAndNotListedBeforeTheyAreWhole) {
  constexpr double kSeconds = 4;
  std::vector<Writer> writers;
  struct Reference {
    std::string path, reference;
  };
  std::vector<Reference> references;
  const std::string header = out + "/2026-12-14__11-00-00-0001.wav";
  const std::string growing = out + "/2026-12-14__11-00-01-0002.wav";
  // One of the program's own left unfinished, written in at once by a
  // process that then holds it open without writing (a paused copier):
  // its bytes are the recorder's and it does not grow, but no journal here
  // names it.
  const std::string paused = out + "/2026-12-14__11-00-00-0002.ogg", pausedFrom = source + "/paused.ogg";
  MakeRecording(pausedFrom, kFormats[2], 3.0, false);
  if (HasFailure()) return;
  int n = 3;
  for (const char* ext : {"flac", "mp3", "ogg", "m4a", "wav"}) {
    const std::string name = "2026-12-14__11-00-00-000" + std::to_string(n++) + "." + ext;
    references.push_back({out + "/" + name, source + "/" + name});
    ASSERT_TRUE(RunToEnd(FfmpegArgs(references.back().reference, kSeconds, false))) << name;
  }
  std::vector<Reference> seconds;
  const std::vector<Format> secondFormats{kFormats[2], kFormats[4], kFormats[1], kFormats[3], kFormats[0]};
  for (const Format& format : secondFormats) {
    const std::string name = "2026-12-14__11-00-" + std::to_string(10 + n++) + "-0001." + format.extension;
    seconds.push_back({out + "/" + name, source + "/" + name});
    // Its reference, written at once.
    const pid_t reference = Fork([&] { RecordLikeASecondCopy(seconds.back().reference, format, kSeconds, false); });
    int status = 0;
    ASSERT_TRUE(waitpid(reference, &status, 0) == reference && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Every writer at once, the references made.
  for (const Reference& r : references) {
    const std::vector<std::string> args = FfmpegArgs(r.path, kSeconds, true);
    writers.push_back({Fork([args] { Exec(args); }), r.path});
  }
  for (size_t i = 0; i < seconds.size(); ++i) {
    const std::string path = seconds[i].path;
    const Format format = secondFormats[i];
    writers.push_back({Fork([path, format, kSeconds] { RecordLikeASecondCopy(path, format, kSeconds, true); }), path});
  }
  writers.push_back({Fork([&] { WriteAndHold(header, WavHeader(), 0, kSeconds); }), header});
  int appends[2];
  ASSERT_EQ(pipe2(appends, O_CLOEXEC), 0);
  writers.push_back({Fork([&] { WriteAndHold(growing, WavHeader(), 8820, kSeconds, appends[1]); }), growing});
  close(appends[1]);
  writers.push_back({Fork([&] { WriteAndHold(paused, Bytes(pausedFrom), 0, kSeconds); }), paused});
  // What each writer has made by now, before the first start.
  std::this_thread::sleep_for(300ms);
  StartWhileWritten(writers);
  std::printf("[ figures ] %d starts while %zu files were written\n", starts, references.size() + 2 + seconds.size());
  // Whole now: none is taken for a recording cut short, not even the
  // program's own that the paused copier brought in once its copier let
  // it go (no journal here names it), nor the first header, another
  // program's.
  for (const std::string& path : Start()) listed.push_back(path);
  EXPECT_EQ(listed, std::vector<std::string>{});
  EXPECT_TRUE(Bytes(paused) == Bytes(pausedFrom)) << "the paused copy holds " << fs::file_size(paused) << " bytes";

  // Each as its writer left it.
  const std::string written = Bytes(header);
  EXPECT_TRUE(written == WavHeader()) << "the header-only WAV holds " << written.size() << " bytes";
  // All its writer appended, once its writer has told how much that was.
  uint64_t appended = 0;
  EXPECT_EQ(read(appends[0], &appended, sizeof appended), static_cast<ssize_t>(sizeof appended));
  close(appends[0]);
  EXPECT_GT(appended, 0u);
  std::string grown = WavHeader();
  for (uint64_t i = 0; i < appended; ++i) grown += Sound(8820);
  EXPECT_TRUE(Bytes(growing) == grown) << "the growing WAV holds " << fs::file_size(growing) << " bytes, "
                                       << grown.size() << " written";
  for (const Reference& r : references) {
    SCOPED_TRACE(r.path);
    EXPECT_TRUE(Bytes(r.path) == Bytes(r.reference))
        << fs::file_size(r.path) << " bytes, " << fs::file_size(r.reference) << " written by the reference run";
  }
  for (const Reference& r : seconds) {
    const std::string& path = r.path;
    SCOPED_TRACE(path);
    const audio_test::DecodedFile d = audio_test::DecodeFile(path), whole = audio_test::DecodeFile(r.reference);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_NEAR(d.duration, whole.duration, 0.03);
    EXPECT_EQ(fs::file_size(path), fs::file_size(r.reference));
    const audio_test::CheckerVerdict checker = audio_test::FormatCheckerAccepts(path);
    EXPECT_TRUE(checker.ok) << checker.said;
    const audio_test::CheckerVerdict ffmpeg = audio_test::FfmpegDecodesCleanly(path);
    EXPECT_TRUE(ffmpeg.ok) << ffmpeg.said;
  }
  EXPECT_TRUE(Bytes(header) == WavHeader());
}

// The recorder's writer, as a second copy of the program runs it, that
// writes a second and then waits, its file open and unfinished, for a byte
// on `go` before it writes its last half second and closes; it tells
// `ready` once the first second is in the file.
[[noreturn]] void RecordUntilToldToEnd(const std::string& path, const Format& format, int ready, int go) {
  COutputFile file;
  OpenAsTheRecorderDoes(file, path, format);
  for (int i = 0; i < 2; ++i) {
    audio_test::WriteTone(file, 0.5);
    if (file.HandToFile() != 0) _exit(3);
  }
  char byte = 'r';
  if (write(ready, &byte, 1) != 1 || read(go, &byte, 1) != 1) _exit(5);
  audio_test::WriteTone(file, 0.5);
  if (file.HandToFile() != 0) _exit(3);
  _exit(file.Close() == 0 ? 0 : 4);
}

// Writers that end their files in the moment between the scan's reading
// of them (unfinished, the recorder's) and its asking who writes them: the
// scan is held at the store's gate there while each writer ends and exits.
// A file is judged by its bytes once nobody writes it: each is whole by
// then, neither listed nor changed.
TEST_F(StartScan, FilesWhoseWritersEndWhileTheScanLooksAreNeitherListedNorChanged) {
  const std::string gate = scratch.path() + "/gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  setenv("QUORVALE_UNFINISHED_FOUND_GATE", gate.c_str(), 1);
  struct Ending {
    std::string path;
    pid_t pid;
    int go;
  };
  std::vector<Ending> endings;
  int n = 0;
  for (const Format& format : kFormats) {
    const std::string path = out + "/2026-12-14__12-00-0" + std::to_string(n++) + "-0001." + format.extension;
    int ready[2], go[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
    const pid_t pid = Fork([&] { RecordUntilToldToEnd(path, format, ready[1], go[0]); });
    close(ready[1]);
    close(go[0]);
    char byte = 0;
    const bool started = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    endings.push_back({path, pid, go[1]});
    ASSERT_TRUE(started) << path << ": its writer ended before its first second";
  }
  // Each is one the scan takes for the recorder's, cut short.
  std::vector<std::wstring> unfinished;
  for (const Ending& e : endings) unfinished.push_back(Utf8ToWide(e.path));
  std::vector<std::wstring> found = UnfinishedCandidatesIn({Utf8ToWide(out)}, {});
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, unfinished);

  std::vector<std::string> startListed;
  std::thread start([&] { startListed = Start(); });
  // The scan at the gate: every file read. Each writer ends meanwhile.
  int held = -1;
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (held < 0 && std::chrono::steady_clock::now() < until) {
    held = open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (held < 0) std::this_thread::sleep_for(2ms);
  }
  EXPECT_GE(held, 0) << "the scan never reached its gate";
  std::vector<std::string> whole;
  for (Ending& e : endings) {
    EXPECT_EQ(write(e.go, "g", 1), 1);
    close(e.go);
    int status = 0;
    EXPECT_EQ(waitpid(e.pid, &status, 0), e.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer of " << e.path << ": " << status;
    whole.push_back(Bytes(e.path));
  }
  if (held >= 0) close(held);
  start.join();

  EXPECT_EQ(startListed, std::vector<std::string>{});
  for (size_t i = 0; i < endings.size(); ++i) {
    SCOPED_TRACE(endings[i].path);
    EXPECT_FALSE(LooksUnfinished(endings[i].path));
    EXPECT_TRUE(Bytes(endings[i].path) == whole[i]) << "changed after its writer ended";
    const audio_test::CheckerVerdict checker = audio_test::FormatCheckerAccepts(endings[i].path);
    EXPECT_TRUE(checker.ok) << checker.said;
  }
}

}  // namespace
