// A recording split by time: consecutive files of the split's length,
// each opened and closed with its events.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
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

}  // namespace
