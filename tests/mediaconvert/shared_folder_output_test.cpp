// A job's output in a folder shared with another local user (0777): he
// sees the hidden temporary appear and puts a link to another of the
// user's files in its place, or a link in the output's place. The job
// writes through neither, replaces neither, and fails saying so.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" {
#include <libavutil/error.h>
}

#include "mediaconvert/MCPendingOutput.h"
#include "support/OtherUser.h"

namespace {

namespace fs = std::filesystem;
using test_support::kOtherUser;
using test_support::RunAsUser;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SharedFolderOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    char pattern[] = "/tmp/shared-output-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    ASSERT_EQ(chmod(home_.c_str(), 0711), 0);
    shared_ = home_ + "/shared";
    ASSERT_EQ(mkdir(shared_.c_str(), 0777), 0);
    ASSERT_EQ(chmod(shared_.c_str(), 0777), 0);
    thesis_ = home_ + "/thesis.txt";
    std::ofstream(thesis_) << "three years of work";
    ASSERT_EQ(chmod(thesis_.c_str(), 0600), 0);
    output_ = shared_ + "/out.mp3";
    std::ofstream(output_) << "the earlier output";
  }
  void TearDown() override {
    if (!home_.empty()) fs::remove_all(home_);
  }
  // The hidden temporary the job made in the shared folder.
  std::string Temporary() const {
    for (const auto& entry : fs::directory_iterator(shared_)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".out.part-", 0) == 0) return entry.path().string();
    }
    return {};
  }
  // Writes through the name the job gives its writer.
  static bool WriteOutput(const MCPendingOutput& output, const std::string& bytes) {
    std::ofstream out(output.WritePath(), std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
  }

  std::string home_, shared_, thesis_, output_;
};

TEST_F(SharedFolderOutput, ALinkInTheTemporarysPlaceIsNeitherWrittenThroughNorPutInPlace) {
  MCPendingOutput output;
  ASSERT_EQ(output.Begin(output_), 0);
  const std::string temporary = Temporary();
  ASSERT_FALSE(temporary.empty());
  ASSERT_EQ(RunAsUser(kOtherUser,
                      [&] {
                        if (rename(temporary.c_str(), (shared_ + "/moved").c_str()) != 0) return 1;
                        return symlink(thesis_.c_str(), temporary.c_str()) == 0 ? 0 : 2;
                      }),
            0);
  ASSERT_TRUE(WriteOutput(output, "the new output"));
  // The file written, reached from its descriptor, takes the output's
  // place; his link stays where he put it.
  EXPECT_EQ(output.Commit(), 0);
  EXPECT_TRUE(Read(thesis_) == "three years of work") << "the other user's link was written through";
  EXPECT_EQ(Read(output_), "the new output");
  EXPECT_FALSE(fs::is_symlink(output_));
  EXPECT_TRUE(fs::is_symlink(temporary));
}

TEST_F(SharedFolderOutput, ALinkInTheOutputsPlaceIsNotReplaced) {
  MCPendingOutput output;
  ASSERT_EQ(output.Begin(output_), 0);
  ASSERT_EQ(RunAsUser(kOtherUser,
                      [&] {
                        if (rename(output_.c_str(), (shared_ + "/moved").c_str()) != 0) return 1;
                        return symlink(thesis_.c_str(), output_.c_str()) == 0 ? 0 : 2;
                      }),
            0);
  ASSERT_TRUE(WriteOutput(output, "the new output"));
  EXPECT_EQ(output.Commit(), AVERROR(ESTALE));
  EXPECT_TRUE(fs::is_symlink(output_));
  EXPECT_TRUE(Read(thesis_) == "three years of work");
  EXPECT_TRUE(Temporary().empty());  // the job's own temporary is gone
}

TEST_F(SharedFolderOutput, UnhinderedTheOutputTakesItsPlace) {
  MCPendingOutput output;
  ASSERT_EQ(output.Begin(output_), 0);
  ASSERT_TRUE(WriteOutput(output, "the new output"));
  ASSERT_EQ(output.Commit(), 0);
  EXPECT_EQ(Read(output_), "the new output");
  EXPECT_TRUE(Temporary().empty());
}

}  // namespace
