// A recording folder shared with another local user: a group's folder
// (2775), an open one (0777) and a sticky one (1777). The other user
// watches it with inotify and, in the very moment between the recorder's
// creation of a file and its first write, takes the fresh file away and
// puts a link to one of the recording user's own files in its place (the
// program's seam for new outputs waits for his turn, so he wins the race
// every time). Whatever he does, that file keeps its bytes, and every file
// the recorder reports is its own regular file holding the recording.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "base/ExclusiveFile.h"
#include "recorder_events_helper.h"
#include "support/OtherUser.h"
#include "support/audio/pulse_tools_helper.h"
#include "support/audio/decoded_file_helper.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char kThesis[] = "three years of work";

std::string BytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SharedFolderRace : public ::testing::TestWithParam<test_support::SharedFolderKind> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    char pattern[] = "/tmp/shared-race-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
    ASSERT_EQ(chmod(home.c_str(), 0711), 0);  // the other user passes, sees nothing
    shared = home + "/shared";
    ASSERT_TRUE(test_support::MakeSharedFolder(shared, GetParam()));
    thesis = home + "/thesis.txt";
    std::ofstream(thesis) << kThesis;
    ASSERT_EQ(chmod(thesis.c_str(), 0600), 0);
    recorder.settings.output_dir = Utf8ToWide(shared);
    recorder.settings.output_format = 0;  // mp3
    recorder.settings.output_quality = 128;
    recorder.settings.output_device = 1;
    recorder.settings.output_call = &events;
    base::SetOutputCreatedHook(&test_support::RacingUser::AwaitTurn);
  }
  void TearDown() override {
    recorder.Stop();
    base::SetOutputCreatedHook(nullptr);
    if (!home.empty()) fs::remove_all(home);
  }

  // Every file the recorder reported closed: the recording's own regular
  // file, its audio the tone to the end; the last at least `lastSeconds`
  // long, the others a whole split.
  std::vector<std::string> ExpectClosedFilesHoldTheTone(double lastSeconds) {
    std::vector<std::string> closed;
    for (const COutputCallInfo& e : events.Events()) {
      if (e.type != COutputCallInfo::kFileClosed) continue;
      EXPECT_EQ(e.code, 0) << WideToUtf8(e.text);
      closed.push_back(WideToUtf8(e.path));
    }
    for (const std::string& path : closed) {
      SCOPED_TRACE(path);
      const bool isLast = &path == &closed.back();
      struct stat st {};
      EXPECT_EQ(lstat(path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_uid, 0u);
      const auto d = audio_test::DecodeFile(path);
      EXPECT_TRUE(d.ok) << d.error;
      if (!d.ok) continue;
      EXPECT_GT(d.duration, isLast ? lastSeconds : 0.95);
      // The tone to the file's last 200 ms, not only its length.
      const size_t tail = static_cast<size_t>(d.rate / 5);
      if (d.mono.size() <= tail) continue;
      const std::vector<short> last(d.mono.end() - static_cast<std::ptrdiff_t>(tail), d.mono.end());
      EXPECT_GT(audio_test::ToneAmplitude(last, d.rate, 1000), 2000);
    }
    return closed;
  }

  bool Sticky() const { return (GetParam().mode & S_ISVTX) != 0; }

  std::string home, shared, thesis;
  audio_test::EventLog events;
  COutputRecorder recorder;
};

TEST_P(SharedFolderRace, TheRecordingsStartWritesNothingThroughHisLink) {
  test_support::RacingUser other(test_support::kOtherUser, shared, {"", ".mp3", 0, 1, thesis});
  ASSERT_TRUE(other.Start());
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  recorder.Start();
  std::this_thread::sleep_for(2500ms);
  recorder.Stop();
  const int swapped = other.Stop();
  // In the sticky folder he may not take away a file of another user.
  EXPECT_EQ(swapped, Sticky() ? 0 : 1);

  EXPECT_EQ(BytesOf(thesis), kThesis) << "the recording went through his link";
  const std::vector<std::string> opened = events.OpenedPaths();
  ASSERT_EQ(opened.size(), 1u);
  const std::vector<std::string> closed = ExpectClosedFilesHoldTheTone(2.0);
  ASSERT_EQ(closed, opened);  // kept where the list is told it is
  if (swapped == 1) {
    // His link is left where he put it, and the recording took the next name.
    EXPECT_EQ(closed[0].substr(closed[0].size() - 7), "(0).mp3") << closed[0];
    const std::string his = closed[0].substr(0, closed[0].size() - 7) + ".mp3";
    EXPECT_TRUE(fs::is_symlink(his)) << his;
  }
}

TEST_P(SharedFolderRace, ASplitsNextFileWritesNothingThroughHisLink) {
  // He lets the first file be and acts on the one the split makes.
  test_support::RacingUser other(test_support::kOtherUser, shared, {"", ".mp3", 1, 1, thesis});
  ASSERT_TRUE(other.Start());
  recorder.settings.output_open_split = true;
  recorder.settings.output_split_time = 1000;
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  recorder.Start();
  std::this_thread::sleep_for(2600ms);
  recorder.Stop();
  const int swapped = other.Stop();
  EXPECT_EQ(swapped, Sticky() ? 0 : 1);

  EXPECT_EQ(BytesOf(thesis), kThesis) << "the split's file went through his link";
  const std::vector<std::string> opened = events.OpenedPaths();
  ASSERT_GE(opened.size(), 2u);
  EXPECT_EQ(ExpectClosedFilesHoldTheTone(0.3), opened);
  size_t links = 0;
  for (const auto& entry : fs::directory_iterator(shared)) links += entry.is_symlink() ? 1 : 0;
  EXPECT_EQ(links, static_cast<size_t>(swapped));
}

INSTANTIATE_TEST_SUITE_P(Folders, SharedFolderRace, ::testing::ValuesIn(test_support::kSharedFolderKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
