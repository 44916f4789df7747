// Jobs that fail: each returns its error with a text, leaves no file of its
// own behind and leaves a file that was already at the output path as it
// was. Also the reasons given for inputs that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>
#include <string>
#include <vector>

#include "support/media/media_files_helper.h"
#include "mediaconvert/MCMediaConvert.h"

namespace {

// Ranges and title lengths are given in microseconds.
constexpr int64_t kSecond = 1000000;

// Inputs are made once for the whole suite, as each takes an ffmpeg run, and the tests only read
// them. Outputs go to a separate folder per test or case, so that a listing of it shows what the
// job itself left.
class FailedJobsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    inputs_ = mctest::MakeTempDir("failed-inputs");
    tone_ = inputs_ + "/tone.wav";
    ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:sample_rate=44100:d=2", tone_}));
    video_ = inputs_ + "/clip.mp4";
    ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "color=c=blue:s=96x64:r=25:d=2", "-f", "lavfi", "-i", "sine=d=2",
                                "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest", video_}));
    // A file that exists but is no media at all.
    notMedia_ = inputs_ + "/notes.mp4";
    mctest::WriteFile(notMedia_, std::string(4096, 'x'));
  }

  static std::string inputs_, tone_, video_, notMedia_;
};
std::string FailedJobsTest::inputs_, FailedJobsTest::tone_, FailedJobsTest::video_, FailedJobsTest::notMedia_;

struct FailingJob {
  const char* what;
  const char* outputName;
  // Runs the job into `out` (in `dir`); returns its result.
  std::function<int(MCMediaConvert&, const std::string& dir, const std::string& out)> run;
};

// Each job runs twice, into an empty folder and over an existing file, because the two promises
// need different starting points: nothing new may appear, and nothing old may change.
TEST_F(FailedJobsTest, FailureLeavesNoFileAndKeepsAnEarlierOne) {
  // This is a local, so the title page job has to capture it; the other inputs are static members
  // and need no capture.
  const std::string missing = inputs_ + "/missing.png";
  const std::vector<FailingJob> jobs = {
      {"merge, first input not media", "merged.wav",
       [](MCMediaConvert& j, const std::string&, const std::string& out) {
         // Reference index 1 points at the good tone, so the bad file is met as an ordinary input
         // and not as the reference.
         return j.Merge({notMedia_, tone_}, out.c_str(), MCConvertParam(), 1, nullptr);
       }},
      {"title page, source missing", "titled.mp4",
       [missing](MCMediaConvert& j, const std::string&, const std::string& out) {
         MCConvertParam p;
         p.title.sourcePath = missing;
         p.title.titleLength = kSecond;
         return j.TitlePage(video_.c_str(), out.c_str(), p);
       }},
      {"convert, subtitle file missing", "subtitled.mp4",
       [](MCMediaConvert& j, const std::string&, const std::string& out) {
         MCConvertParam p;
         p.stream.subtitlePath = inputs_ + "/missing.srt";
         return j.Convert(video_.c_str(), out.c_str(), p, nullptr);
       }},
      {"legacy concatenation, first input not media", "joined.mp4",
       [](MCMediaConvert& j, const std::string&, const std::string& out) {
         return j.Concat({notMedia_, video_}, out.c_str(), MCConvertParam(), 1, nullptr);
       }},
      {"cut, range after the end", "cut.wav",
       [](MCMediaConvert& j, const std::string&, const std::string& out) {
         MCConvertParam p;
         // The tone lasts 2 s, so a range that starts at 10 s selects nothing.
         p.ranges = {{10 * kSecond, 12 * kSecond}};
         return j.Cut(tone_.c_str(), out.c_str(), p);
       }},
  };
  for (const FailingJob& job : jobs) {
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(job.what) + (earlier ? ", over an earlier file" : ""));
      const std::string dir = mctest::MakeTempDir(std::string("failed-") + job.outputName + (earlier ? "-2" : ""));
      const std::string out = dir + "/" + job.outputName;
      // Plain text is enough here: the file is never read as media, only compared byte for byte
      // afterwards.
      if (earlier) mctest::WriteFile(out, "the user's earlier file");
      MCMediaConvert convert;
      const int rc = job.run(convert, dir, out);
      EXPECT_LT(rc, 0);
      // The older transcoder answers -1 and keeps the cause in its record.
      EXPECT_LT(convert.GetErrorInfo().code, 0);
      EXPECT_FALSE(convert.GetErrorInfo().message.empty());
      if (earlier) {
        // The listing must match exactly, so a leftover temporary file beside the earlier one
        // fails the test as well; the content check then catches an output that was truncated or
        // overwritten.
        EXPECT_EQ(mctest::ListDir(dir), std::vector<std::string>{job.outputName});
        EXPECT_EQ(mctest::ReadFile(out), "the user's earlier file");
      } else {
        EXPECT_TRUE(mctest::ListDir(dir).empty());
      }
    }
  }
}

// Cut and Segment must refuse the same ranges with the same code and reason. The input lasts 2 s:
// in the last case 0 to 1 s is fine, but 7 to 8 s lies wholly past the end, so the entire job is
// refused instead of the good range being delivered alone.
TEST_F(FailedJobsTest, RangesThatSelectNothingFailWithTheirReason) {
  const struct {
    const char* what;
    std::vector<MCTimeRange> ranges;
    const char* reason;
  } cases[] = {
      {"after the end", {{3 * kSecond, 4 * kSecond}}, "outside the media"},
      {"open end after the end", {{5 * kSecond, std::numeric_limits<int64_t>::max()}}, "outside the media"},
      {"before the start", {{-3 * kSecond, -1 * kSecond}}, "outside the media"},
      {"ends where it starts", {{kSecond, kSecond}}, "is empty"},
      {"one good, one outside", {{0, kSecond}, {7 * kSecond, 8 * kSecond}}, "outside the media"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = mctest::MakeTempDir("nothing-selected");
    MCConvertParam p;
    p.ranges = c.ranges;
    // Cut and Segment each get a job object of their own, so that the reason read back can only
    // come from the call just made.
    MCMediaConvert cut;
    EXPECT_EQ(cut.Cut(tone_.c_str(), (dir + "/cut.wav").c_str(), p), AVERROR(EINVAL));
    EXPECT_NE(cut.GetErrorInfo().message.find(c.reason), std::string::npos) << cut.GetErrorInfo().message;
    MCMediaConvert segment;
    EXPECT_EQ(segment.Segment(tone_.c_str(), dir.c_str(), "wav", nullptr, nullptr, p), AVERROR(EINVAL));
    EXPECT_NE(segment.GetErrorInfo().message.find(c.reason), std::string::npos) << segment.GetErrorInfo().message;
    // Every range is checked before anything is written: not even the
    // segment of a good range before the bad one is left.
    EXPECT_TRUE(mctest::ListDir(dir).empty());
  }
}

// The two passes encode the picture and drop the sound, so an input with nothing but sound leaves
// them no stream to write.
TEST_F(FailedJobsTest, TwoPassOfSoundOnlyLeavesNeitherPass) {
  const std::string dir = mctest::MakeTempDir("failed-twopass");
  const std::string first = dir + "/pass1.mp4", second = dir + "/pass2.mp4";
  // The call takes its arguments in the style of main: a name, the input, the first pass's output
  // and the second's. The strings are named locals because argv needs writable pointers that stay
  // valid during the call.
  std::string a0 = "twopass", a1 = tone_, a2 = first, a3 = second;
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data()};
  MCMediaConvert job;
  const int rc = job.ConvertTwoPass(4, argv);
  EXPECT_LT(rc, 0);
  EXPECT_EQ(job.GetErrorInfo().code, rc);
  EXPECT_NE(job.GetErrorInfo().message.find("none of the streams"), std::string::npos) << job.GetErrorInfo().message;
  EXPECT_TRUE(mctest::ListDir(dir).empty());
}

// The counterpart of the failing jobs: only success may replace what was at the output path, and
// then no temporary file stays beside it.
TEST_F(FailedJobsTest, FinishedOutputReplacesAnEarlierFile) {
  const std::string dir = mctest::MakeTempDir("replaced");
  const std::string out = dir + "/copy.wav";
  mctest::WriteFile(out, "old");
  MCMediaConvert job;
  ASSERT_EQ(job.Convert(tone_.c_str(), out.c_str(), MCConvertParam(), nullptr), 0) << job.GetErrorInfo().message;
  EXPECT_EQ(mctest::ListDir(dir), std::vector<std::string>{"copy.wav"});
  EXPECT_TRUE(mctest::DecodesCleanly(out));
  // The full 2 s show that the whole input was written in place of the three old bytes.
  EXPECT_NEAR(std::atof(mctest::Probe(out)["format.duration"].c_str()), 2.0, 0.01);
}

// Concat returns -1 whatever went wrong, so the cause can be told only from the error record,
// which must hold the code of the system or of FFmpeg for the input at fault.
TEST_F(FailedJobsTest, ConcatenationNamesTheRealReason) {
  const std::string dir = mctest::MakeTempDir("concat-reasons");
  const std::string locked = dir + "/locked.wav";
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=d=1", locked}));
  chmod(locked.c_str(), 0);
  const bool rootReads = access(locked.c_str(), R_OK) == 0;  // root ignores the mode
  const struct {
    const char* what;
    std::string input;
    int code;
  } cases[] = {
      {"missing", dir + "/absent.mp4", AVERROR(ENOENT)},
      {"not media", notMedia_, AVERROR_INVALIDDATA},
      {"a folder", dir, AVERROR(EISDIR)},
      {"not readable", locked, AVERROR(EACCES)},
  };
  for (const auto& c : cases) {
    // For root the file opens despite its mode, so the expected EACCES could not occur.
    if (c.input == locked && rootReads) continue;
    SCOPED_TRACE(c.what);
    for (const int refIndex : {0, 1}) {
      // As the reference input (nothing can start) and as a later one.
      MCMediaConvert job;
      const std::string out = dir + "/out-" + std::to_string(refIndex) + ".mp4";
      EXPECT_EQ(job.Concat({c.input, video_}, out.c_str(), MCConvertParam(), refIndex, nullptr), -1);
      EXPECT_EQ(job.GetErrorInfo().code, c.code) << job.GetErrorInfo().message;
      // Checked by name, since this folder also holds the locked input and would never list as
      // empty.
      EXPECT_FALSE(mctest::FileExists(out));
    }
  }
}

}  // namespace
