// Outputs under long names and outputs that replace a user's file: a job
// writes whatever name the file system takes, keeps the mode of the file it
// replaces and writes through a symbolic link to the link's target.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/media/media_files_helper.h"
#include "mediaconvert/MCMediaConvert.h"

namespace {

constexpr int64_t kSecond = 1000000;

// A file name of exactly `bytes` bytes: Chinese characters (three bytes
// each), ASCII to make up the rest, and the extension.
std::string NameOfBytes(size_t bytes, const std::string& ext) {
  const size_t body = bytes - ext.size();
  std::string name;
  for (size_t i = 0; i < body / 3; ++i) name += "录";
  name += std::string(body % 3, 'a');
  return name + ext;
}

struct Job {
  const char* what;
  std::function<int(MCMediaConvert&, const std::string& input, const std::string& out)> run;
};

const std::vector<Job>& Jobs() {
  static const std::vector<Job> jobs = {
      {"convert", [](MCMediaConvert& j, const std::string& in,
                     const std::string& out) { return j.Convert(in.c_str(), out.c_str(), MCConvertParam(), nullptr); }},
      {"cut",
       [](MCMediaConvert& j, const std::string& in, const std::string& out) {
         MCConvertParam p;
         p.ranges = {{0, kSecond}};
         return j.Cut(in.c_str(), out.c_str(), p);
       }},
      {"merge",
       [](MCMediaConvert& j, const std::string& in, const std::string& out) {
         return j.Merge({in, in}, out.c_str(), MCConvertParam(), 0, nullptr);
       }},
  };
  return jobs;
}

class ReplacedOutputsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    inputs_ = mctest::MakeTempDir("replaced-inputs");
    tone_ = inputs_ + "/tone.wav";
    ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:sample_rate=8000:d=2", tone_}));
  }
  static std::string inputs_, tone_;
};
std::string ReplacedOutputsTest::inputs_, ReplacedOutputsTest::tone_;

TEST_F(ReplacedOutputsTest, EveryNameTheFileSystemTakesIsWritten) {
  for (const Job& job : Jobs()) {
    for (size_t bytes = 243; bytes <= 255; ++bytes) {
      SCOPED_TRACE(std::string(job.what) + ", " + std::to_string(bytes) + " bytes");
      const std::string dir = mctest::MakeTempDir("long-names");
      const std::string name = NameOfBytes(bytes, ".wav");
      ASSERT_EQ(name.size(), bytes);
      MCMediaConvert convert;
      EXPECT_EQ(job.run(convert, tone_, dir + "/" + name), 0) << convert.GetErrorInfo().message;
      EXPECT_EQ(mctest::ListDir(dir), std::vector<std::string>{name});
    }
  }
  // The segments of a cut under a long title.
  const std::string dir = mctest::MakeTempDir("long-segments");
  MCConvertParam p;
  p.ranges = {{0, kSecond}, {kSecond, 2 * kSecond}};
  MCMediaConvert segment;
  EXPECT_EQ(segment.Segment(
                tone_.c_str(), dir.c_str(), "wav", nullptr,
                [](void*, const std::string&, const std::string& folder, int64_t start, int64_t, const std::string&) {
                  return folder + "/" + NameOfBytes(start == 0 ? 251 : 255, ".wav");
                },
                p),
            0)
      << segment.GetErrorInfo().message;
  EXPECT_EQ(mctest::ListDir(dir).size(), 2u);
}

TEST_F(ReplacedOutputsTest, AReplacedFileKeepsItsModeAndALinkStaysALink) {
  for (const Job& job : Jobs()) {
    SCOPED_TRACE(job.what);
    // A private file stays private.
    const std::string dir = mctest::MakeTempDir("private-output");
    const std::string out = dir + "/private.wav";
    mctest::WriteFile(out, "the user's earlier file");
    ASSERT_EQ(::chmod(out.c_str(), 0600), 0);
    MCMediaConvert first;
    ASSERT_EQ(job.run(first, tone_, out), 0) << first.GetErrorInfo().message;
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(mctest::DecodesCleanly(out));
    EXPECT_EQ(mctest::ListDir(dir), std::vector<std::string>{"private.wav"});

    // A link to a file elsewhere: the target gets the new bytes and its
    // mode, the link stays as it was, nothing is left in either folder.
    const std::string realDir = mctest::MakeTempDir("link-target");
    const std::string linkDir = mctest::MakeTempDir("link-output");
    const std::string real = realDir + "/real.wav";
    const std::string link = linkDir + "/link.wav";
    mctest::WriteFile(real, "the user's earlier file");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    // A relative link, read from the link's own folder.
    const std::string relative = "../" + realDir.substr(realDir.find_last_of('/') + 1) + "/real.wav";
    ASSERT_EQ(::symlink(relative.c_str(), link.c_str()), 0);
    MCMediaConvert second;
    ASSERT_EQ(job.run(second, tone_, link), 0) << second.GetErrorInfo().message;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_TRUE(mctest::DecodesCleanly(real));
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(mctest::ListDir(realDir), std::vector<std::string>{"real.wav"});
    EXPECT_EQ(mctest::ListDir(linkDir), std::vector<std::string>{"link.wav"});
  }
}

}  // namespace
