// A WAV recording that outgrows 4 GiB (6 h 46 min of 44.1 kHz stereo) keeps
// its whole length for every reader: the writer, fed audio far faster than
// real time, ends it as RF64; one killed past the mark gets RF64 sizes from
// the repair of the next start. Each file goes truly past 4 GiB, written
// into the build folder and removed after; these runs take minutes, hence
// the label of their own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/OutputFile.h"
#include "base/CodePage.h"
#include "base/DebugStr.h"
#include "logic/InterruptedRecording.h"
#include "support/Process.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr uint64_t kFourGiB = uint64_t{1} << 32;
// A whole number of periods of a 1050 Hz tone (42 samples) per frame.
constexpr int kFrameSamples = 42 * 1560;
// Past the 4 GiB mark by this much sound: what a 32-bit size cannot count.
constexpr uint64_t kPastTheMark = 64u << 20;

class WavPast4GiB : public ::testing::Test {
 protected:
  void SetUp() override {
    // Beside the build, not in /tmp: a tmpfs would hold 4 GiB in memory.
    dir_ = fs::path(QUORVALE_BUILD_DIR) / ("wav-past-4gib-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // One file at a time, each removed after its test.
    const uintmax_t free = fs::space(dir_).available;
    ASSERT_GT(free, kFourGiB + kPastTheMark + (512u << 20))
        << "these tests write a file past 4 GiB beside the build: " << free << " bytes free there";
    settings_.output_dir = Utf8ToWide(dir_.string());
    settings_.output_format = 1;  // wav
    settings_.output_samplerate = kRate;
    settings_.output_channel = kChannels;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes a 1050 Hz tone until the file is past 4 GiB by kPastTheMark;
  // the samples written per channel.
  static int64_t WritePastTheMark(COutputFile& file) {
    AVCodecContext* e = file.Encoder();
    EXPECT_EQ(e->sample_fmt, AV_SAMPLE_FMT_S16);
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = kRate;
    frame->nb_samples = kFrameSamples;
    av_channel_layout_default(&frame->ch_layout, kChannels);
    EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
    auto* samples = reinterpret_cast<int16_t*>(frame->data[0]);
    for (int i = 0; i < kFrameSamples; ++i)
      samples[2 * i] = samples[2 * i + 1] = static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * i / 42.0)));
    const uint64_t bytesWanted = kFourGiB + kPastTheMark;
    int64_t written = 0;
    while (static_cast<uint64_t>(written) * kChannels * 2 < bytesWanted) {
      const int rc = file.EncodeFrame(frame);
      if (rc != 0) {
        ADD_FAILURE() << "frame refused: " << WideToUtf8(file.GetLastText());
        break;
      }
      written += kFrameSamples;
    }
    av_frame_free(&frame);
    return written;
  }

  fs::path dir_;
  CArgOutput settings_;
};

std::string Run(const std::vector<std::string>& args) {
  const test_support::Result r = test_support::Run(args);
  EXPECT_TRUE(r.Succeeded()) << r.Explain();
  return r.out;
}

double Number(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  return end == text.c_str() ? -1 : value;
}

std::string Magic(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  return std::string(magic, 4);
}

// The whole length for each reader that knows RF64, from the header: what
// a player shows and seeks by. And the sound past 4 GiB decodes as the tone.
void ExpectWholeLength(const std::string& path, double seconds) {
  EXPECT_EQ(Magic(path), "RF64");
  EXPECT_NEAR(Number(Run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path})),
              seconds, 0.01)
      << "ffprobe";
  EXPECT_NEAR(Number(Run({"soxi", "-D", path})), seconds, 0.01) << "sox";
  EXPECT_NEAR(Number(Run({"mediainfo", "--Inform=General;%Duration%", path})) / 1000.0, seconds, 0.01) << "mediainfo";
  // The last second, well past the 4 GiB mark: there, decoded.
  const std::string tail = Run({"ffmpeg", "-nostdin", "-v", "error", "-ss", std::to_string(seconds - 1.0), "-i", path,
                                "-ac", "1", "-f", "s16le", "-"});
  EXPECT_NEAR(static_cast<double>(tail.size()) / 2 / kRate, 1.0, 0.01) << "sound after the seek past 4 GiB";
  int16_t peak = 0;
  for (size_t i = 0; i + 1 < tail.size(); i += 2)
    peak = std::max<int16_t>(peak, static_cast<int16_t>(static_cast<uint8_t>(tail[i]) | tail[i + 1] << 8));
  EXPECT_GT(peak, 11000) << "the tone past 4 GiB";
}

TEST_F(WavPast4GiB, AClosedRecordingBecomesRf64AndEveryReaderSeesItsWholeLength) {
  COutputFile file;
  ASSERT_EQ(file.OpenForRecord(settings_), 0) << WideToUtf8(file.GetLastText());
  const int64_t samples = WritePastTheMark(file);
  ASSERT_EQ(file.Close(), 0) << WideToUtf8(file.GetLastText());
  const std::string path = WideToUtf8(file.GetPath());
  ASSERT_GT(fs::file_size(path), kFourGiB);
  ExpectWholeLength(path, static_cast<double>(samples) / kRate);
}

TEST_F(WavPast4GiB, AKilledRecordingGetsRf64SizesFromTheRepairOfTheNextStart) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The recording process: writes past the mark, says where, and is
    // killed in the middle of its recording (no trailer).
    close(pipeEnds[0]);
    COutputFile file;
    if (file.OpenForRecord(settings_) != 0) _exit(2);
    const int64_t samples = WritePastTheMark(file);
    const std::string line = WideToUtf8(file.GetPath()) + " " + std::to_string(samples) + "\n";
    if (write(pipeEnds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
    for (;;) pause();
  }
  close(pipeEnds[1]);
  std::string line;
  char c;
  while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') line += c;
  close(pipeEnds[0]);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the recording process ended by itself";
  const size_t space = line.rfind(' ');
  ASSERT_NE(space, std::string::npos) << "the recording process said nothing";
  const std::string path = line.substr(0, space);
  const double seconds = static_cast<double>(std::stoll(line.substr(space + 1))) / kRate;
  ASSERT_GT(fs::file_size(path), kFourGiB);
  EXPECT_EQ(Magic(path), "RIFF") << "as the kill left it";

  std::wstring log;
  base::SetDebugSink([&](const std::wstring& text) { log += text; });
  const CInterruptedRecording repaired = RecoverInterruptedRecording(Utf8ToWide(path));
  base::SetDebugSink(nullptr);
  EXPECT_TRUE(repaired.readable);
  EXPECT_NEAR(repaired.seconds, seconds, 0.01) << "the length listed";
  EXPECT_NE(log.find(L"RF64"), std::wstring::npos) << WideToUtf8(log);
  ExpectWholeLength(path, seconds);
}

}  // namespace
