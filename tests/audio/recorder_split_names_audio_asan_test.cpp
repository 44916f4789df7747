// A recording split every second into twenty parts, in every format that
// splits: each part is named by the capture of its first sample, within
// the run and in order. Built with AddressSanitizer over the recorder and
// its writer: a value of a closed part read after its close (the close
// frees the part's encoder) ends the test where it is read, whether or not
// the freed memory still holds what it held.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/pulse_tools_helper.h"
#include "recorder_events_helper.h"
#include "recording_names_helper.h"
#include "written_formats_helper.h"

namespace {

using namespace std::chrono_literals;
using SystemClock = std::chrono::system_clock;

constexpr int kParts = 20;
constexpr int kSplitMs = 1000;

using audio_test::TimeFromName;

double SecondsBetween(SystemClock::time_point from, SystemClock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// The formats by their extension; the name of each case is its CTest entry
// (tests/audio/CMakeLists.txt).
struct SplitFormat {
  const char* name;
  const char* extension;
};
const SplitFormat kFormats[] = {{"Mp3", "mp3"}, {"Wav", "wav"}, {"Ogg", "ogg"}, {"Flac", "flac"}, {"Mp2", "mp2"},
                                {"M4a", "m4a"}, {"M4r", "m4r"}, {"Ac3", "ac3"}, {"Amr", "amr"},   {"Wma", "wma"}};

class SplitPartNames : public ::testing::TestWithParam<SplitFormat> {};

TEST_P(SplitPartNames, TwentyPartsOfASecondAreNamedByTheirFirstSampleInOrderWithinTheRun) {
  const std::vector<audio_test::WrittenFormat> formats = audio_test::WrittenFormats();
  const auto format = std::find_if(formats.begin(), formats.end(), [](const audio_test::WrittenFormat& f) {
    return WideToUtf8(f.row.extension.c_str()) == GetParam().extension;
  });
  ASSERT_NE(format, formats.end()) << GetParam().extension;

  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  ASSERT_TRUE(tone.Started());
  audio_test::ScratchFolder folder;
  audio_test::EventLog events;
  COutputRecorder recorder;
  recorder.settings.output_device = 1;
  recorder.settings.output_dir = Utf8ToWide(folder.path());
  recorder.settings.output_format = format->row.id;
  recorder.settings.output_quality = format->quality;
  recorder.settings.output_open_split = true;
  recorder.settings.output_split_time = kSplitMs;
  recorder.settings.output_call = &events;

  const SystemClock::time_point called = SystemClock::now();
  recorder.Start();
  const SystemClock::time_point started = SystemClock::now();
  // Until the last part is open and holds some audio: the parts follow
  // the audio encoded, whatever the machine's pace.
  const bool reached = audio_test::WaitUntil([&] { return events.OpenedPaths().size() >= kParts; }, 200s);
  const int64_t lastOpenedAt = recorder.GetElapsedMs();
  const bool filled =
      reached && audio_test::WaitUntil([&] { return recorder.GetElapsedMs() >= lastOpenedAt + 300; }, 10s);
  recorder.Stop();
  const SystemClock::time_point stopped = SystemClock::now();
  ASSERT_TRUE(reached) << events.OpenedPaths().size() << " parts in 200 s";
  ASSERT_TRUE(filled);
  ASSERT_TRUE(events.WaitFor(COutputCallInfo::kRecordingEnded, 10s));
  for (const COutputCallInfo& e : events.Events()) {
    if (e.type != COutputCallInfo::kFileClosed) {
      EXPECT_EQ(e.code, 0) << e.type << " " << WideToUtf8(e.text);
    }
  }

  const std::vector<std::string> paths = events.OpenedPaths();
  ASSERT_GE(paths.size(), static_cast<size_t>(kParts));
  // Every part is on disk under the name it was opened with, and no other
  // file: names in order of their times sort as the parts were made.
  EXPECT_EQ(folder.Files(), paths);
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size()) << "a name twice";

  std::vector<SystemClock::time_point> named(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    ASSERT_TRUE(TimeFromName(paths[i], named[i]));
    // Names keep milliseconds; the run is from the call of Start to the
    // return of Stop.
    EXPECT_GE(SecondsBetween(called, named[i]), -0.002);
    EXPECT_LE(SecondsBetween(stopped, named[i]), 0.002);
  }
  EXPECT_LE(SecondsBetween(started, named[0]), 0.002) << "the first part begins as the recording does";

  // Each part begins where the audio of the one before it ends: a split's
  // length (to the milliseconds of the names) and at most a frame more,
  // which its decoded length tells.
  for (size_t i = 1; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    const double gap = SecondsBetween(named[i - 1], named[i]);
    EXPECT_GE(gap, kSplitMs / 1000.0 - 0.002);
    EXPECT_LE(gap, kSplitMs / 1000.0 + 0.15);
    const audio_test::DecodedFile before = audio_test::DecodeFile(paths[i - 1]);
    ASSERT_TRUE(before.ok) << before.error;
    EXPECT_NEAR(gap, before.duration, 0.1) << "the part before holds " << before.duration << " s";
  }
  // The last part, cut short by the stop.
  const audio_test::DecodedFile last = audio_test::DecodeFile(paths.back());
  EXPECT_TRUE(last.ok) << last.error;
}

INSTANTIATE_TEST_SUITE_P(Formats, SplitPartNames, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<SplitFormat>& info) { return info.param.name; });

// The table above is every format the program writes: a format added to
// the program and not to the table fails here.
TEST(SplitPartNamesTable, HoldsEveryWritableFormat) {
  std::set<std::string> tabled;
  for (const SplitFormat& f : kFormats) tabled.insert(f.extension);
  EXPECT_EQ(tabled, audio_test::WritableExtensions());
}

}  // namespace
