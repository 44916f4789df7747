// Downloads into a folder shared with another local user (mode 0777):
// whatever he plants, a link under the part's old name, a link or a file
// of his under the final name, a part-like file of his, the download
// writes through none of it and replaces none of it; a refusal says why.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/CodePage.h"
#include "online/CurlHttpFile.h"
#include "support/OtherUser.h"
#include "support/online/local_server.h"

namespace {

using online_test::LocalServer;
using online_test::PatternBytes;
using online_test::ReadFileBytes;
using online_test::SameBytes;
using online_test::WriteFileBytes;
using test_support::kOtherUser;
using test_support::RunAsUser;
namespace fs = std::filesystem;

class SharedFolderDownload : public online_test::ScratchTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    ScratchTest::SetUp();
    ASSERT_TRUE(server_.running());
    ASSERT_EQ(chmod(root_.c_str(), 0711), 0);
    shared_ = root_ / "shared";
    ASSERT_TRUE(fs::create_directory(shared_));
    ASSERT_EQ(chmod(shared_.c_str(), 0777), 0);
    canary_ = root_ / "canary.txt";
    WriteFileBytes(canary_, "the user's own");
    ASSERT_EQ(chmod(canary_.c_str(), 0600), 0);
  }
  // The other user's doing, in a process of his own.
  void AsOtherUser(const std::function<bool()>& act) {
    ASSERT_EQ(RunAsUser(kOtherUser, [&] { return act() ? 0 : 1; }), 0);
  }
  std::wstring Shared(const std::string& name) const { return Utf8ToWStringRet((shared_ / name).string()); }

  LocalServer server_;
  fs::path shared_, canary_;
};

TEST_F(SharedFolderDownload, ALinkPlantedUnderThePartsOldNameIsNeverWrittenThrough) {
  const fs::path planted = shared_ / "victim.txt.part";
  AsOtherUser([&] { return symlink(canary_.c_str(), planted.c_str()) == 0; });
  CCurlHttpFile file(Shared("victim.txt"), server_.url("/file?size=50000"), "", 0, 0, false);
  ASSERT_TRUE(file.performSafe()) << file.getLastError();
  EXPECT_TRUE(ReadFileBytes(canary_) == "the user's own") << "the planted link was written through";
  EXPECT_TRUE(fs::is_symlink(planted));
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(shared_ / "victim.txt")));
  EXPECT_TRUE(SameBytes(ReadFileBytes(shared_ / "victim.txt"), PatternBytes(0, 50000)));
}

// The final name taken by the other user: his thing stays, the download
// fails and says why, and the bytes stay in the user's own private part
// (a resume finishes once the name is free).
TEST_F(SharedFolderDownload, AFinalNameTakenByTheOtherUserIsLeftAndTheFailureSaysWhy) {
  const struct {
    const char* name;
    std::function<bool(const fs::path&)> plant;
    const wchar_t* said;
  } cases[] = {
      {"a link to the user's file", [&](const fs::path& at) { return symlink(canary_.c_str(), at.c_str()) == 0; },
       L"it is a symbolic link, left as it is"},
      {"a dangling link", [&](const fs::path& at) { return symlink("/nonexistent/x", at.c_str()) == 0; },
       L"it is a symbolic link, left as it is"},
      {"a file of his",
       [&](const fs::path& at) {
         WriteFileBytes(at, "his");
         return fs::exists(at);
       },
       L"it is a file of another user, left as it is"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "taken" + std::to_string(++n) + ".txt";
    const fs::path at = shared_ / name;
    AsOtherUser([&] { return c.plant(at); });
    const fs::file_status before = fs::symlink_status(at);
    CCurlHttpFile file(Shared(name), server_.url("/file?size=5000&run=" + std::to_string(n)), "", 0, 0, false);
    EXPECT_FALSE(file.performSafe());
    const std::wstring error = file.getLastError();
    EXPECT_NE(error.find(L"file can't rename,"), std::wstring::npos) << error;
    EXPECT_NE(error.find(c.said), std::wstring::npos) << error;
    EXPECT_EQ(fs::symlink_status(at).type(), before.type());
    EXPECT_TRUE(ReadFileBytes(canary_) == "the user's own");
    const auto parts = online_test::PartFiles(shared_, name);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(SameBytes(ReadFileBytes(parts[0]), PatternBytes(0, 5000)));
    EXPECT_EQ(fs::status(parts[0]).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

// A file of his with the name form of a part is no part of this user's:
// a resume starts from the beginning and leaves it alone.
TEST_F(SharedFolderDownload, APartOfTheOtherUserIsNeitherContinuedNorRemoved) {
  const fs::path his = online_test::EarlierPart(shared_, "e.bin");
  AsOtherUser([&] {
    WriteFileBytes(his, std::string(1000, 'x'));
    return fs::exists(his);
  });
  CCurlHttpFile file(Shared("e.bin"), server_.url("/file?size=30000"), "", 0, 0, false);
  file.setResume(true);
  ASSERT_TRUE(file.performSafe()) << file.getLastError();
  EXPECT_EQ(server_.requests().back().header("Range"), "");
  EXPECT_TRUE(SameBytes(ReadFileBytes(shared_ / "e.bin"), PatternBytes(0, 30000)));
  EXPECT_EQ(ReadFileBytes(his), std::string(1000, 'x'));
}

}  // namespace
