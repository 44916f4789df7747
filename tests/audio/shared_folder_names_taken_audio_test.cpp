// A recording folder shared with another local user (a group's 2775
// folder, an open 0777 one, a sticky 1777 one) in which he takes away every
// new file of the recording user's and puts a link to one of her own files
// in its place, again and again, racing the recorder from a process of his
// own: the name each recording starts with, each name a split makes, and
// every name the recorder makes after that. Where he may (no sticky bit)
// he may take her files; he may not make a recording vanish, have a name
// that is not the recording's own file reported for it, or stop it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "audio/OutputFile.h"
#include "audio/OutputRecorder.h"
#include "base/CodePage.h"
#include "recorder_events_helper.h"
#include "support/OtherUser.h"
#include "support/audio/decoded_file_helper.h"
#include "support/audio/pulse_tools_helper.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char kThesis[] = "three years of work";

std::string BytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

class NamesTaken : public ::testing::TestWithParam<test_support::SharedFolderKind> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr) << "the tests run with a data folder of their own";
    kept = std::string(data) + "/Quorvale/kept-recordings";
    char pattern[] = "/tmp/names-taken-XXXXXX";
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
  }
  void TearDown() override {
    recorder.Stop();
    if (!home.empty()) fs::remove_all(home);
  }

  bool Sticky() const { return (GetParam().mode & S_ISVTX) != 0; }

  size_t Opened() { return events.OpenedPaths().size(); }

  // Waits until he has taken (or, in the sticky folder, failed to take)
  // the name of every file opened so far.
  void AwaitHisTurnOnEveryFile(test_support::NameTakingUser& other) {
    for (const std::string& path : events.OpenedPaths())
      ASSERT_EQ(other.AwaitTurnOn(NameOf(path), 15s), Sticky() ? 0 : 1) << path;
  }

  // Every file opened is kept, once, as a file reported closed: the
  // recording user's regular file, the very one the recorder wrote (its
  // device and inode as reported), holding the tone. In the sticky folder
  // at its own name; where he took the name, in the folder of kept
  // recordings, its path in the text the user is given.
  void ExpectEveryRecordingKept(double shortest) {
    const std::vector<std::string> opened = events.OpenedPaths();
    std::vector<COutputCallInfo> closed;
    for (const COutputCallInfo& e : events.Events()) {
      if (e.type == COutputCallInfo::kFileClosed) closed.push_back(e);
      // Only the stops of the test end a recording.
      if (e.type == COutputCallInfo::kRecordingEnded) {
        EXPECT_EQ(e.code, 0) << WideToUtf8(e.text);
      }
    }
    ASSERT_EQ(closed.size(), opened.size());
    std::set<std::string> distinct;
    double loudest = 0;
    for (size_t i = 0; i < closed.size(); ++i) {
      const COutputCallInfo& e = closed[i];
      const std::string path = WideToUtf8(e.path);
      SCOPED_TRACE(path);
      EXPECT_EQ(e.code, 0) << WideToUtf8(e.text);
      distinct.insert(path);
      if (Sticky()) {
        EXPECT_EQ(path, opened[i]);
      } else {
        EXPECT_EQ(path.rfind(kept + "/", 0), 0u) << "not in the folder of kept recordings";
        EXPECT_EQ(WideToUtf8(e.text), WideToUtf8(kTextKeptElsewhere) + path);
      }
      struct stat st {};
      ASSERT_EQ(lstat(path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_uid, 0u);
      EXPECT_EQ(e.fileDevice, static_cast<uint64_t>(st.st_dev));
      EXPECT_EQ(e.fileInode, static_cast<uint64_t>(st.st_ino));
      const auto d = audio_test::DecodeFile(path);
      ASSERT_TRUE(d.ok) << d.error;
      EXPECT_GT(d.duration, shortest);
      loudest = std::max(loudest, audio_test::ToneAmplitude(d.mono, d.rate, 1000));
    }
    // The recordings hold the tone. Not each of them: on a loaded machine
    // the first half second of a capture may be the silence that stands
    // in for audio that came late.
    EXPECT_GT(loudest, 2000);
    EXPECT_EQ(distinct.size(), closed.size());
    EXPECT_EQ(BytesOf(thesis), kThesis) << "a recording went through his link";
    if (!Sticky()) {
      struct stat st {};
      ASSERT_EQ(stat(kept.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
  }

  std::string kept, home, shared, thesis;
  audio_test::EventLog events;
  COutputRecorder recorder;
};

TEST_P(NamesTaken, EveryRecordingIsKeptAndReportedByItsOwnFile) {
  test_support::NameTakingUser other(test_support::kOtherUser, shared, ".mp3", thesis);
  ASSERT_TRUE(other.Start());
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const size_t before = Opened();
    recorder.Start();
    ASSERT_TRUE(audio_test::WaitUntil([&] { return Opened() > before; }, 10s));
    // He has had his go at the recording's name before it ends.
    AwaitHisTurnOnEveryFile(other);
    // Half a second of it, unless it ends by itself (which it must not).
    ASSERT_TRUE(audio_test::WaitUntil(
        [&] { return recorder.GetElapsedMs() >= 500 || !(recorder.GetState() & kRecorderRecording); }, 10s));
    recorder.Stop();
  }
  // Whatever the recorder made last, he has been at it too.
  ASSERT_TRUE(other.Settle(15s));
  ASSERT_EQ(Opened(), static_cast<size_t>(kRounds));
  ExpectEveryRecordingKept(0.3);
}

TEST_P(NamesTaken, ASplitRecordingRunsOnAndKeepsEveryPart) {
  test_support::NameTakingUser other(test_support::kOtherUser, shared, ".mp3", thesis);
  ASSERT_TRUE(other.Start());
  recorder.settings.output_open_split = true;
  recorder.settings.output_split_time = 1000;
  audio_test::TonePlayer tone("speakers", 1000, 0.4);
  recorder.Start();
  auto ended = [&] {
    for (const COutputCallInfo& e : events.Events())
      if (e.type == COutputCallInfo::kRecordingEnded) return true;
    return false;
  };
  ASSERT_TRUE(audio_test::WaitUntil([&] { return Opened() >= 4 || ended(); }, 30s));
  ASSERT_FALSE(ended()) << "the recording stopped while its folder was there";
  AwaitHisTurnOnEveryFile(other);
  recorder.Stop();
  ASSERT_TRUE(other.Settle(15s));
  ExpectEveryRecordingKept(0.2);
}

INSTANTIATE_TEST_SUITE_P(Folders, NamesTaken, ::testing::ValuesIn(test_support::kSharedFolderKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
