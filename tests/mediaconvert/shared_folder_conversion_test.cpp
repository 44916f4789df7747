// A conversion job whose output goes to a folder shared with another local
// user, who watches the folder with inotify and, in the very moment between
// the job's exclusive creation of its hidden part file and its writing into
// it, takes that file away and puts a link to one of the user's own files
// in its place (the program's seam for new outputs waits for his turn). The
// user's file keeps its bytes, and the output, new or replacing a file of
// the user's, is the job's own regular file holding the conversion.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/ExclusiveFile.h"
#include "mediaconvert/MCMediaConvert.h"
#include "support/OtherUser.h"
#include "support/audio/decoded_file_helper.h"
#include "support/media/media_files_helper.h"

namespace fs = std::filesystem;

namespace {

constexpr char kThesis[] = "three years of work";

class SharedFolderConversion : public ::testing::TestWithParam<test_support::SharedFolderKind> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    // Under /tmp itself: the other user must reach the shared folder.
    char pattern[] = "/tmp/shared-conversion-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
    ASSERT_EQ(chmod(home.c_str(), 0711), 0);
    shared = home + "/shared";
    ASSERT_TRUE(test_support::MakeSharedFolder(shared, GetParam()));
    thesis = home + "/thesis.txt";
    std::ofstream(thesis) << kThesis;
    ASSERT_EQ(chmod(thesis.c_str(), 0600), 0);
    input = home + "/talk.wav";
    ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:duration=2", "-ac", "2", input}));
    base::SetOutputCreatedHook(&test_support::RacingUser::AwaitTurn);
  }
  void TearDown() override {
    base::SetOutputCreatedHook(nullptr);
    if (!home.empty()) fs::remove_all(home);
  }

  std::string home, shared, thesis, input;
};

TEST_P(SharedFolderConversion, TheJobWritesNothingThroughHisLink) {
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing a file of the user's" : "a new name");
    const std::string output = shared + (replacing ? "/older.mp3" : "/talk.mp3");
    if (replacing) {
      std::ofstream(output) << "an older take";
      ASSERT_EQ(chmod(output.c_str(), 0640), 0);
    }
    const std::string stem = replacing ? "older" : "talk";
    test_support::RacingUser other(test_support::kOtherUser, shared, {"." + stem + ".part-", ".mp3", 0, 1, thesis});
    ASSERT_TRUE(other.Start());
    MCMediaConvert job;
    const int rc = job.Convert(input.c_str(), output.c_str(), MCConvertParam(), nullptr);
    const int swapped = other.Stop();
    EXPECT_EQ(swapped, (GetParam().mode & S_ISVTX) ? 0 : 1);

    EXPECT_EQ(mctest::ReadFile(thesis), kThesis) << "the job went through his link";
    EXPECT_EQ(rc, 0);
    struct stat st {};
    ASSERT_EQ(lstat(output.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the output's name holds something else";
    EXPECT_EQ(st.st_uid, 0u);
    // The mode of the file it replaced.
    if (replacing) {
      EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    const auto d = audio_test::DecodeFile(output);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_NEAR(d.duration, 2.0, 0.1);
    const std::vector<short> last(d.mono.end() - d.rate / 5, d.mono.end());
    EXPECT_GT(audio_test::ToneAmplitude(last, d.rate, 1000), 2000);
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, SharedFolderConversion, ::testing::ValuesIn(test_support::kSharedFolderKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
