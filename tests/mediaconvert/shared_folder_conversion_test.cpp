// A conversion job whose output goes to a folder shared with another local
// user, who watches the folder with inotify and, in the very moment between
// the job's exclusive creation of its hidden part file and its writing into
// it, takes that file away and puts a link to one of the user's own files
// in its place (the program's seam for new outputs waits for his turn). The
// user's file keeps its bytes, and the output, new or replacing a file of
// the user's, is the job's own regular file holding the conversion. A
// named pipe of his at the output's name gets nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// A user who makes a named pipe at `path` and reads all that comes through
// it, from before the job until told to stop: what a job writes there
// reaches him. He tells how many bytes he read, and the first three.
int ListenAt(const char* path, int toTest, int fromTest) {
  if (mkfifo(path, 0600) != 0) return 1;
  // Read and write: the job's open never waits, and he never reads an end.
  const int fifo = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fifo < 0 || write(toTest, "r", 1) != 1) return 2;
  long long total = 0;
  char head[3] = {};
  static char buffer[65536];
  for (bool stopping = false; !stopping;) {
    pollfd fds[2] = {{fifo, POLLIN, 0}, {fromTest, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return 3;
    stopping = fds[1].revents != 0;  // all the job wrote is in the pipe by then
    for (ssize_t n; (n = read(fifo, buffer, sizeof buffer)) > 0; total += n)
      for (ssize_t i = 0; i < n && total + i < 3; ++i) head[total + i] = buffer[i];
  }
  if (write(toTest, &total, sizeof total) != sizeof total || write(toTest, head, sizeof head) != sizeof head) return 4;
  return 0;
}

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

// A named pipe at the output's name is written only when it is the user's
// own: another user's fails the job, saying so, and he reads nothing.
TEST_P(SharedFolderConversion, AnotherUsersPipeAtTheOutputsNameGetsNothing) {
  const struct {
    const char* whose;
    uid_t owner;
    bool written;
  } cases[] = {{"another user's pipe", test_support::kOtherUser, false}, {"the user's own pipe", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.whose);
    const std::string output = shared + "/talk.mp3";
    test_support::UserProcess listener(
        c.owner, [&](int toTest, int fromTest) { return ListenAt(output.c_str(), toTest, fromTest); });
    char ready = 0;
    ASSERT_TRUE(listener.Read(&ready, 1)) << "he could not listen";
    MCMediaConvert job;
    const int rc = job.Convert(input.c_str(), output.c_str(), MCConvertParam(), nullptr);
    listener.CloseInput();
    long long heard = -1;
    char head[4] = {};
    EXPECT_TRUE(listener.Read(&heard, sizeof heard) && listener.Read(head, 3));
    ASSERT_EQ(listener.Finish(), 0) << "the listener failed";
    struct stat st {};
    ASSERT_EQ(lstat(output.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
    if (c.written) {
      EXPECT_EQ(rc, 0) << job.GetErrorInfo().message;
      EXPECT_GT(heard, 4096);
      EXPECT_EQ(std::string(head), "ID3");
    } else {
      EXPECT_EQ(heard, 0) << "he read the user's audio, starting " << std::string(head);
      EXPECT_NE(rc, 0);
      EXPECT_NE(job.GetErrorInfo().message.find("another user's pipe"), std::string::npos)
          << job.GetErrorInfo().message;
    }
    ASSERT_EQ(unlink(output.c_str()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, SharedFolderConversion, ::testing::ValuesIn(test_support::kSharedFolderKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
