// A recording folder shared with another local user (mode 0777, as a
// group's folder may be): whatever he plants beside a recording or in its
// place before the stop, the m4a's rewrite at the stop writes through none
// of it and replaces none of it; the recording keeps its audio, under a
// name of its own that the close says.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "audio/OutputFile.h"
#include "base/CodePage.h"
#include "support/OtherUser.h"
#include "support/audio/decoded_file_helper.h"
#include "tone_writer_helper.h"

namespace fs = std::filesystem;

namespace {

std::string BytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SharedFolderRewrite : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    char pattern[] = "/tmp/shared-rewrite-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
    ASSERT_EQ(chmod(home.c_str(), 0711), 0);  // the other user passes, sees nothing
    shared = home + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    thesis = home + "/thesis.txt";
    std::ofstream(thesis) << "three years of work";
    ASSERT_EQ(chmod(thesis.c_str(), 0600), 0);
    settings.output_dir = Utf8ToWide(shared);
    settings.output_samplerate = 44100;
    settings.output_channel = 2;
    settings.output_format = 5;
    settings.output_quality = 128;
  }
  void TearDown() override {
    if (!home.empty()) fs::remove_all(home);
  }

  std::string home, shared, thesis;
  CArgOutput settings;
};

TEST_F(SharedFolderRewrite, ALinkPlantedBesideTheRecordingIsNeverWrittenThrough) {
  const std::string recording = shared + "/talk.m4a";
  const std::string planted = shared + "/.talk.m4a.rewrite";
  settings.output_file = Utf8ToWide(recording);
  COutputFile file;
  ASSERT_EQ(file.OpenForRecord(settings), 0);
  audio_test::WriteTone(file, 2.0, 1000);
  // The other user sees the recording appear and plants a link under the
  // name a rewrite beside it might take.
  ASSERT_EQ(test_support::RunAsUser(test_support::kOtherUser,
                                    [&] { return symlink(thesis.c_str(), planted.c_str()) == 0 ? 0 : 1; }),
            0);
  ASSERT_EQ(file.Close(), 0) << WideToUtf8(file.GetLastText());

  EXPECT_TRUE(BytesOf(thesis) == "three years of work") << "the other user's link was written through";
  EXPECT_TRUE(fs::is_symlink(planted));  // his link is left as it was
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(recording)));
  const std::string bytes = BytesOf(recording);
  EXPECT_EQ(bytes.find("moof"), std::string::npos);  // rewritten all the same
  struct stat st {};
  ASSERT_EQ(lstat(recording.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  const auto d = audio_test::DecodeFile(recording);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_NEAR(d.duration, 2.0, 0.1);
  size_t rewrites = 0;
  for (const auto& entry : fs::directory_iterator(shared))
    if (entry.path().filename().string().find(".rewrite") != std::string::npos) ++rewrites;
  EXPECT_EQ(rewrites, 1u);  // the planted link alone: no rewrite of ours left
}

TEST_F(SharedFolderRewrite, ARecordingSwappedForALinkIsKeptInAFolderOfItsOwnAndTheCloseSaysWhere) {
  // Another of the user's own recordings, private, outside the folder.
  const std::string own = home + "/own.m4a";
  {
    CArgOutput ownSettings = settings;
    ownSettings.output_file = Utf8ToWide(own);
    COutputFile ownFile;
    ASSERT_EQ(ownFile.OpenForRecord(ownSettings), 0);
    audio_test::WriteTone(ownFile, 1.0, 500);
    ASSERT_EQ(ownFile.Close(), 0);
    ASSERT_EQ(chmod(own.c_str(), 0600), 0);
  }
  const std::string ownBytes = BytesOf(own);

  const std::string recording = shared + "/talk.m4a";
  const std::string movedAway = shared + "/.moved";
  settings.output_file = Utf8ToWide(recording);
  COutputFile file;
  ASSERT_EQ(file.OpenForRecord(settings), 0);
  audio_test::WriteTone(file, 2.0, 1000);
  // He moves the recording aside and puts a link in its place.
  ASSERT_EQ(test_support::RunAsUser(test_support::kOtherUser,
                                    [&] {
                                      if (rename(recording.c_str(), movedAway.c_str()) != 0) return 1;
                                      return symlink(own.c_str(), recording.c_str()) == 0 ? 0 : 2;
                                    }),
            0);
  ASSERT_EQ(file.Close(), 0);

  // Written through the descriptor it was made with, the recording is
  // copied to a file made anew in the folder of kept recordings (a new
  // name in his folder he could take as well), which the close names, and
  // given the usual layout there.
  const char* data = std::getenv("XDG_DATA_HOME");
  ASSERT_NE(data, nullptr);
  const std::string saved = std::string(data) + "/Quorvale/kept-recordings/talk.m4a";
  EXPECT_EQ(WideToUtf8(file.GetPath()), saved);
  const std::string said = WideToUtf8(file.GetLastText());
  EXPECT_NE(said.find(saved), std::string::npos) << said;
  EXPECT_TRUE(fs::is_symlink(recording));  // his link, neither replaced nor followed
  EXPECT_EQ(fs::read_symlink(recording), own);
  EXPECT_EQ(BytesOf(own), ownBytes);
  struct stat st {};
  ASSERT_EQ(lstat(saved.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(BytesOf(saved).find("moof"), std::string::npos);
  const auto d = audio_test::DecodeFile(saved);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_NEAR(d.duration, 2.0, 0.1);
  for (const auto& entry : fs::directory_iterator(shared))
    EXPECT_EQ(entry.path().filename().string().find(".rewrite"), std::string::npos) << entry.path();
}

// The recording's name can be guessed (the time it starts): a link the
// other user put there beforehand, to a device that swallows everything,
// is a name taken like any file. The recording goes to a free name and
// keeps its audio; his link stays as it was.
TEST_F(SharedFolderRewrite, ALinkPlantedUnderTheRecordingsNameIsATakenName) {
  settings.output_format = 0;
  const std::string named = shared + "/timer.mp3";
  settings.output_file = Utf8ToWide(named);
  ASSERT_EQ(test_support::RunAsUser(test_support::kOtherUser,
                                    [&] { return symlink("/dev/null", named.c_str()) == 0 ? 0 : 1; }),
            0);
  COutputFile file;
  ASSERT_EQ(file.OpenForRecord(settings), 0);
  const std::string path = WideToUtf8(file.GetPath());
  audio_test::WriteTone(file, 1.0, 1000);
  ASSERT_EQ(file.Close(), 0) << WideToUtf8(file.GetLastText());
  EXPECT_EQ(path, shared + "/timer(0).mp3");
  EXPECT_TRUE(fs::is_symlink(named));
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
  const auto d = audio_test::DecodeFile(path);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_NEAR(d.duration, 1.0, 0.1);
}

// A pipe, a socket or a device of the other user's at the recording's name
// (here in a sticky folder, where he cannot touch the user's files but may
// make his own) is a name taken like any file: nothing is written to it or
// held up by it, the recording goes to the next free name.
TEST_F(SharedFolderRewrite, AnotherUsersPipeOrSocketAtTheRecordingsNameIsATakenName) {
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  settings.output_format = 0;
  struct Case {
    const char* what;
    const char* name;
    int (*make)(const char* path);
  };
  const Case cases[] = {
      {"pipe", "pipe.mp3", [](const char* path) { return mkfifo(path, 0666); }},
      {"socket", "socket.mp3",
       [](const char* path) {
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
         return fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : -1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string named = shared + "/" + c.name;
    ASSERT_EQ(test_support::RunAsUser(test_support::kOtherUser, [&] { return c.make(named.c_str()) == 0 ? 0 : 1; }), 0);
    settings.output_file = Utf8ToWide(named);
    COutputFile file;
    ASSERT_EQ(file.OpenForRecord(settings), 0) << WideToUtf8(file.GetLastText());
    const std::string path = WideToUtf8(file.GetPath());
    audio_test::WriteTone(file, 1.0, 1000);
    ASSERT_EQ(file.Close(), 0) << WideToUtf8(file.GetLastText());
    EXPECT_EQ(path, named.substr(0, named.size() - 4) + "(0).mp3");
    struct stat his {};
    ASSERT_EQ(lstat(named.c_str(), &his), 0);  // his, as it was
    EXPECT_EQ(his.st_uid, test_support::kOtherUser);
    EXPECT_FALSE(S_ISREG(his.st_mode));
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    const auto d = audio_test::DecodeFile(path);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_NEAR(d.duration, 1.0, 0.1);
  }
}

}  // namespace
