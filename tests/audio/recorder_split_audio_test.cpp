// A recording split by time: consecutive files of the split's length,
// each opened and closed with its events; a stop a moment after a part's
// boundary leaves no last part too short for the checkers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/file_checkers_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "recorder_fixture_helper.h"

namespace {

using namespace std::chrono_literals;
using audio_test::DecodeFile;
using audio_test::RecorderTest;

TEST_F(RecorderTest, SplitByTimeGivesConsecutiveFilesOfTheSplitLength) {
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  recorder.settings.output_format = 0;
  recorder.settings.output_quality = 128;
  recorder.settings.output_open_split = true;
  recorder.settings.output_split_time = 1000;
  recorder.Start();
  std::this_thread::sleep_for(3600ms);
  const int64_t elapsed = recorder.GetElapsedMs();
  recorder.Stop();
  EXPECT_GT(elapsed, 3000);  // runs on across files

  const std::vector<COutputCallInfo> all = events.Events();
  const std::vector<int> types = events.Types();
  ASSERT_GE(types.size(), 8u);
  EXPECT_EQ(types.front(), 16);
  for (size_t i = 1; i + 2 < types.size(); i += 2) {
    EXPECT_EQ(types[i], 8) << i;
    EXPECT_EQ(types[i + 1], 16) << i;
    EXPECT_EQ(all[i].path, all[i - 1].path);  // closes the file opened before
    EXPECT_NE(all[i + 1].path, all[i].path);
  }
  EXPECT_EQ(types[types.size() - 2], 8);
  EXPECT_EQ(types.back(), 2);
  EXPECT_EQ(all.back().code, 0);

  const std::vector<std::string> files = folder.Files();
  ASSERT_EQ(files.size(), (types.size() - 1) / 2);
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(std::regex_search(files[i], std::regex(R"(__\d\d-\d\d-\d\d-\d{4}\.mp3$)")));
    const auto d = DecodeFile(files[i]);
    ASSERT_TRUE(d.ok) << files[i];
    if (i + 1 < files.size()) {
      EXPECT_NEAR(d.duration, 1.0, 0.06) << files[i];
    }
  }
}

// The stop comes the moment the second part is opened (the event polled
// every millisecond): the last part holds only the audio between its
// boundary and the stop key. Filled up with silence to the shortest part,
// every checker takes it: mp3val finds enough MPEG frames, and none is
// shorter than a quarter of a second.
class SplitStoppedAtABoundary : public RecorderTest, public ::testing::WithParamInterface<int> {};

TEST_P(SplitStoppedAtABoundary, NoLastPartIsTooShortForTheCheckers) {
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  recorder.settings.output_format = GetParam();
  recorder.settings.output_quality = GetParam() == 0 ? 128 : 6;
  recorder.settings.output_open_split = true;
  recorder.settings.output_split_time = 1000;
  recorder.Start();
  const auto until = std::chrono::steady_clock::now() + 10s;
  auto opened = [&] {
    int count = 0;
    for (int type : events.Types()) count += type == 16;
    return count;
  };
  while (opened() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  const auto seen = std::chrono::steady_clock::now();
  recorder.Stop();
  // On a loaded machine the worker may reach the boundary late, with audio
  // past the next one already captured before the stop: a third part may
  // open. The last part is the one cut short either way.
  ASSERT_GE(opened(), 2) << "the split never came";
  const double stopMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - seen).count();

  const std::vector<std::string> files = folder.Files();
  ASSERT_EQ(files.size(), static_cast<size_t>(opened()));
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const auto d = DecodeFile(path);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_GE(d.duration, 0.25) << "shorter than the checkers take";
    const audio_test::CheckerVerdict checker = audio_test::FormatCheckerAccepts(path);
    EXPECT_TRUE(checker.ok) << checker.said;
    const audio_test::CheckerVerdict ffmpeg = audio_test::FfmpegDecodesCleanly(path);
    EXPECT_TRUE(ffmpeg.ok) << ffmpeg.said;
    EXPECT_GT(audio_test::MediaInfoSeconds(path), 0.2);
  }
  const auto last = DecodeFile(files.back());
  std::printf(
      "[ figures ] format %d: Stop called within 1 ms of the second part's opening event, returned after "
      "%.1f ms; the last part holds %.3f s, %ju bytes\n",
      GetParam(), stopMs, last.duration, static_cast<uintmax_t>(std::filesystem::file_size(files.back())));
}

// mp3, wav, ogg, flac, m4a.
INSTANTIATE_TEST_SUITE_P(Formats, SplitStoppedAtABoundary, ::testing::Values(0, 1, 2, 3, 5));

}  // namespace
