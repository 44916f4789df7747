// A recording into a volume that is nearly full, or that another program
// fills up, ends by itself with code 2, with everything captured up to then
// in a file whole for every player.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <vector>

#include "audio/OutputFile.h"
#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/monitor_reference_helper.h"
#include "support/audio/independent_checkers_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "support/audio/lagging_tap_helper.h"
#include "recorder_events_helper.h"
#include "recorder_fixture_helper.h"
#include "server_holes_helper.h"

namespace {

using namespace std::chrono_literals;

// A 16 MiB tmpfs, filled until a little over the recorder's limit is left.
class SmallVolume {
 public:
  SmallVolume() {
    if (geteuid() != 0) {
      why_ = "needs root to mount a small tmpfs";
      return;
    }
    if (mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, "size=16m") != 0) {
      why_ = std::string("cannot mount a tmpfs: ") + strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallVolume() {
    if (mounted_) umount2(folder_.path().c_str(), MNT_DETACH);
  }
  // Leaves `bytes` above the limit free.
  bool LeaveFree(uint64_t bytes) {
    struct statvfs v {};
    if (statvfs(folder_.path().c_str(), &v) != 0) return false;
    const uint64_t available = uint64_t(v.f_bavail) * v.f_frsize;
    const uint64_t keep = kMinFreeDiskBytes + bytes;
    if (available <= keep) return false;
    std::ofstream filler(folder_.path() + "/filler", std::ios::binary);
    std::vector<char> block(available - keep, 'x');
    filler.write(block.data(), static_cast<std::streamsize>(block.size()));
    return static_cast<bool>(filler);
  }
  // Another program takes every byte that is left.
  bool FillUp() {
    std::ofstream filler(folder_.path() + "/other", std::ios::binary);
    const std::vector<char> block(64 * 1024, 'y');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
    struct statvfs v {};
    return statvfs(folder_.path().c_str(), &v) == 0 && uint64_t(v.f_bavail) * v.f_frsize < 64 * 1024;
  }
  bool Ready() const { return mounted_; }
  const std::string& why() const { return why_; }
  std::string path() const { return folder_.path() + "/recordings"; }

 private:
  audio_test::ScratchFolder folder_;
  bool mounted_ = false;
  std::string why_;
};

TEST(RecorderDiskFull, EndsByItselfWithCodeTwoAndAPlayableFile) {
  SmallVolume volume;
  if (!volume.Ready()) GTEST_SKIP() << "disk-full recording not tested: " << volume.why();
  ASSERT_TRUE(volume.LeaveFree(300 * 1024));  // under two seconds of wav

  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  audio_test::EventLog events;
  COutputRecorder recorder;
  recorder.settings.output_device = 1;
  recorder.settings.output_format = 1;
  recorder.settings.output_dir = Utf8ToWide(volume.path());
  recorder.settings.output_call = &events;
  recorder.Start();
  ASSERT_TRUE(events.WaitFor(2, 15s)) << "the recording did not end by itself";
  EXPECT_EQ(recorder.GetState(), 0u);
  recorder.Stop();

  const std::vector<COutputCallInfo> all = events.Events();
  ASSERT_EQ(events.Types(), (std::vector<int>{16, 8, 2}));
  EXPECT_EQ(all[1].code, 0);
  EXPECT_EQ(all[2].code, kOutputDiskFull);
  EXPECT_EQ(all[2].text, L"磁盘空间不足。");
  EXPECT_EQ(all[2].path, all[0].path);
  const auto d = audio_test::DecodeFile(WideToUtf8(all[2].path));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_GT(d.duration, 1.0);
  // The pitch where the tone played without a falter.
  const std::vector<short> steady = audio_test::LongestLoudRun(d.mono, d.rate);
  ASSERT_GT(steady.size(), size_t(d.rate / 4));
  EXPECT_NEAR(audio_test::DominantFrequency(steady, d.rate, 800, 1200), 1000, 6);
}

// The disk fills up under an mp3 recording, at a moment when less than the
// writer's buffer has been encoded: what was encoded until then is in the
// file, and the file plays.
TEST(RecorderDiskFull, AnMp3KeepsWhatWasEncodedBeforeTheDiskFilled) {
  SmallVolume volume;
  if (!volume.Ready()) GTEST_SKIP() << "disk-full recording not tested: " << volume.why();

  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  audio_test::EventLog events;
  COutputRecorder recorder;
  recorder.settings.output_device = 1;
  recorder.settings.output_format = 0;  // mp3, 128 kbit/s: 16 KB a second
  recorder.settings.output_dir = Utf8ToWide(volume.path());
  recorder.settings.output_call = &events;
  recorder.Start();
  ASSERT_TRUE(events.WaitFor(16, 5s));
  // The elapsed time follows the capture clock; the encoder can be some
  // way behind it on a loaded machine. At 1.4 s on the clock a second is
  // surely encoded, and 1.4 s of mp3 (22 KB) is still within the writer's
  // 32 KB buffer.
  ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.GetElapsedMs() >= 1400; }, 10s));
  ASSERT_TRUE(volume.FillUp());
  ASSERT_TRUE(events.WaitFor(2, 15s)) << "the recording did not end by itself";
  recorder.Stop();

  const std::vector<COutputCallInfo> all = events.Events();
  ASSERT_EQ(events.Types(), (std::vector<int>{16, 8, 2}));
  EXPECT_EQ(all[2].code, kOutputDiskFull);
  EXPECT_EQ(all[2].text, L"磁盘空间不足。");
  const auto d = audio_test::DecodeFile(WideToUtf8(all[2].path));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.codec, "mp3");
  EXPECT_GT(d.duration, 0.9);
  // The pitch where the tone played without a falter.
  const std::vector<short> steady = audio_test::LongestLoudRun(d.mono, d.rate);
  ASSERT_GT(steady.size(), size_t(d.rate / 4));
  EXPECT_NEAR(audio_test::DominantFrequency(steady, d.rate, 800, 1200), 1000, 6);
}

// Another program takes the whole volume while a recording runs: the
// recording still writes what it captured up to then, and the ending of its
// container, into the room it keeps at the end of its file, so that the
// file is whole for every checker and holds its true length.
TEST(RecorderDiskFull, AVolumeFilledUpLeavesAWholeFileInEveryFormat) {
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  const struct {
    const char* ext;
    int format;
    double quality;  // as the format's choices in the window give it
  } cases[] = {{"mp3", 0, 128}, {"wav", 1, 0}, {"ogg", 2, 6}, {"flac", 3, 8}, {"m4a", 5, 128}, {"wma", 9, 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    SmallVolume volume;
    if (!volume.Ready()) GTEST_SKIP() << "disk-full recording not tested: " << volume.why();
    audio_test::EventLog events;
    COutputRecorder recorder;
    recorder.settings.output_device = 1;
    recorder.settings.output_format = c.format;
    recorder.settings.output_quality = c.quality;
    recorder.settings.output_dir = Utf8ToWide(volume.path());
    recorder.settings.output_call = &events;
    recorder.Start();
    ASSERT_TRUE(events.WaitFor(16, 5s));
    ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.GetElapsedMs() >= 2000; }, 10s));
    const int64_t filledAt = recorder.GetElapsedMs();
    ASSERT_TRUE(volume.FillUp());
    ASSERT_TRUE(events.WaitFor(2, 15s)) << "the recording did not end by itself";
    recorder.Stop();

    const std::vector<COutputCallInfo> all = events.Events();
    ASSERT_EQ(events.Types(), (std::vector<int>{16, 8, 2}));
    EXPECT_EQ(all[1].code, 0) << WideToUtf8(all[1].text);
    EXPECT_EQ(all[2].code, kOutputDiskFull);
    EXPECT_EQ(all[2].text, L"磁盘空间不足。");
    const std::string path = WideToUtf8(all[2].path);
    const audio_test::ToolsVerdict verdict = audio_test::CheckWithIndependentTools(path);
    EXPECT_TRUE(verdict.accepted) << verdict.report;
    const auto d = audio_test::DecodeFile(path);
    ASSERT_TRUE(d.ok) << d.error;
    // Everything captured before the volume filled up is there.
    EXPECT_GT(d.duration, filledAt / 1000.0 - 0.2);
    EXPECT_NEAR(verdict.mediainfoSeconds, d.duration, 0.3);
  }
}

// The volume fills up after the user's stop, while the stop waits for a
// source a second behind: everything up to the key still reaches the
// file, in the room kept at its end, and the end says both that the
// recording was kept whole and that the volume is full.
TEST(RecorderDiskFull, AVolumeFilledWhileTheStopWaitsKeepsTheRecordingWholeAndSaysSo) {
  SmallVolume volume;
  if (!volume.Ready()) GTEST_SKIP() << "disk-full recording not tested: " << volume.why();
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  // What the sink really played: a falter of the player is not the recorder's.
  audio_test::MonitorReference played("speakers.monitor", 44100);
  ASSERT_TRUE(played.Started()) << played.Error();
  audio_test::EventLog events;
  COutputRecorder recorder;
  recorder.settings.output_device = 1;
  recorder.settings.output_format = 1;
  recorder.settings.output_dir = Utf8ToWide(volume.path());
  recorder.settings.output_call = &events;
  audio_test::LaggingTap late(recorder, 1000ms);
  // What the server handed over, before the lag.
  audio_test::ServerZerosTap serverZeros(&late);
  recorder.SetCaptureTap(1, &serverZeros);
  recorder.Start();
  const auto began = audio_test::RecordingBegan(recorder);
  ASSERT_TRUE(events.WaitFor(16, 5s));
  ASSERT_TRUE(audio_test::WaitUntil([&] { return recorder.GetElapsedMs() >= 1500; }, 10s));
  recorder.StopInBackground();
  const int64_t atKey = recorder.GetElapsedMs();
  ASSERT_TRUE(recorder.StopUnderWay());
  ASSERT_TRUE(volume.FillUp());
  ASSERT_TRUE(events.WaitFor(2, 15s));
  recorder.SetCaptureTap(1, nullptr);
  recorder.Stop();
  played.Stop();

  const std::vector<COutputCallInfo> all = events.Events();
  ASSERT_EQ(events.Types(), (std::vector<int>{16, 8, 2}));
  EXPECT_EQ(all[1].code, 0) << "the file was not closed whole";
  EXPECT_EQ(all[2].code, kOutputDiskFull);
  EXPECT_EQ(all[2].text, L"磁盘空间不足，录音已完整保存。");
  const auto d = audio_test::DecodeFile(WideToUtf8(all[2].path));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_NEAR(d.duration, atKey / 1000.0, 0.1) << "the file runs to the key";
  // The tone without a gap of the recorder's own, from where the capture
  // began to deliver (a falter of what the sink played is not its own).
  const auto [toneStart, toneEnd] = audio_test::LoudSpan(d.mono, d.rate);
  EXPECT_TRUE(audio_test::QuietBlocksAreServerLoss(
      audio_test::QuietBlocksBeside(played, d.mono, d.rate, toneStart, toneEnd, began).recorders, serverZeros.Take()));
}

}  // namespace
