// The job kinds beside the plain conversion, on files made by ffmpeg and
// read back by decoding: merge, cut and segment.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "support/audio/decoded_file_helper.h"
#include "support/media/media_files_helper.h"
#include "mediaconvert/MCMediaConvert.h"

namespace {

using audio_test::DecodeFile;
using audio_test::DecodedFile;
using audio_test::DominantFrequency;
using audio_test::ToneAmplitude;

// Ranges, title times and title lengths are given in microseconds.
constexpr int64_t kSecond = 1000000;
// One codec frame of the coarsest codec used here (mp3, 1152 samples at
// 44100 Hz) and a little more for its decoder delay.
constexpr double kFrame = 0.05;

// Samples from `from` up to but not including `to`, in seconds: 1 to 2 at 44100 Hz gives samples
// 44100 to 88199. A window that runs past the end of the file, or is reversed or empty, comes back
// empty instead of shortened, so a file that is too short cannot pass on a partial window.
std::vector<short> Window(const DecodedFile& f, double from, double to) {
  const size_t a = static_cast<size_t>(from * f.rate), b = static_cast<size_t>(to * f.rate);
  if (b > f.mono.size() || a >= b) return {};
  return std::vector<short>(f.mono.begin() + a, f.mono.begin() + b);
}

// The loudest of 200..1000 Hz in the window of the file.
double ToneIn(const DecodedFile& f, double from, double to) {
  // The -1 for an empty window lies far from every tone the tests expect, so a missing stretch of
  // sound fails the comparison.
  const auto w = Window(f, from, to);
  return w.empty() ? -1 : DominantFrequency(w, f.rate, 200, 1000, 5);
}

// Ratio of the strongest of the other tones to the wanted one.
double OthersRatio(const DecodedFile& f, double from, double to, double wanted, std::vector<double> others) {
  const auto w = Window(f, from, to);
  // If the wanted tone is absent altogether the result is 1e9, which avoids a division by zero and
  // fails every upper limit the tests set.
  const double main = ToneAmplitude(w, f.rate, wanted);
  double worst = 0;
  for (double o : others) worst = std::max(worst, ToneAmplitude(w, f.rate, o));
  return main > 0 ? worst / main : 1e9;
}

// Each test gets a fresh folder for inputs and outputs alike, so a check that lists the folder has
// to count the inputs too.
class JobKindsTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = mctest::MakeTempDir("jobs"); }
  std::string Tone(const std::string& name, double seconds, int hz, const std::vector<std::string>& codec = {}) {
    const std::string path = dir_ + "/" + name;
    std::vector<std::string> args = {
        "-f", "lavfi", "-i",
        "sine=frequency=" + std::to_string(hz) + ":sample_rate=44100:duration=" + std::to_string(seconds)};
    // The codec options must stand after the input and before the output path, since ffmpeg
    // applies options to the next file named.
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a string.
    EXPECT_TRUE(mctest::Ffmpeg(args));
    return path;
  }
  // Eight seconds: 300, 500, 700 and 900 Hz, two seconds each.
  std::string FourTones(const std::string& name) {
    // The frequency steps up every two seconds: at t = 5, floor(5/2) is 2, which gives 300 + 200 *
    // 2 = 700 Hz. A tone found in an output therefore tells which part of the input it came from.
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(
        mctest::Ffmpeg({"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*(300+200*floor(t/2))*t):s=44100:d=8", path}));
    return path;
  }
  std::string dir_;
};

TEST_F(JobKindsTest, MergePlaysInputsInTurnWithAGapBetween) {
  // Three different codecs, so the inputs cannot simply be strung together as packets.
  const std::vector<std::string> inputs = {Tone("a.mp3", 2.0, 300, {"-c:a", "libmp3lame"}), Tone("b.wav", 1.0, 500),
                                           Tone("c.flac", 1.5, 700)};
  const std::string out = dir_ + "/merged.wav";
  MCMediaConvert job;
  // Reference index 1 names the second input; the order of play must still follow the list.
  ASSERT_EQ(job.Merge(inputs, out.c_str(), MCConvertParam(), 1, nullptr), 0) << job.GetErrorInfo().message;
  const DecodedFile f = DecodeFile(out);
  ASSERT_TRUE(f.ok) << f.error;
  // Three inputs have two gaps of 0.1 s between them, 4.7 s in all. No gap follows the last one.
  EXPECT_NEAR(f.duration, 2.0 + 1.0 + 1.5 + 2 * 0.1, kFrame);
  // Each input at its offset: 0, 2.1 and 3.2 s.
  EXPECT_NEAR(ToneIn(f, 0.1, 1.9), 300, 5);
  EXPECT_NEAR(ToneIn(f, 2.2, 3.0), 500, 5);
  EXPECT_NEAR(ToneIn(f, 3.3, 4.6), 700, 5);
  EXPECT_LT(OthersRatio(f, 2.2, 3.0, 500, {300, 700}), 0.05);
  // The join itself is quiet.
  const auto gap = Window(f, 2.03, 2.07);
  // The first input ends at 2.0 s and the second starts at 2.1 s. The window from 2.03 to 2.07 s
  // keeps clear of both edges, where the MP3's codec padding could still sound.
  EXPECT_LT(ToneAmplitude(gap, f.rate, 300) + ToneAmplitude(gap, f.rate, 500), 500);
}

TEST_F(JobKindsTest, MergeOfVideosKeepsEachPictureInItsTime) {
  const std::string red = dir_ + "/red.mp4", blue = dir_ + "/blue.mkv";
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=96x64:r=25:d=1", "-f", "lavfi", "-i", "sine=d=1",
                              "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest", red}));
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "color=c=blue:s=96x64:r=25:d=1", "-f", "lavfi", "-i", "sine=d=1",
                              "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest", blue}));
  const std::string out = dir_ + "/joined.mp4";
  MCMediaConvert job;
  // The two inputs come in different containers, MP4 and Matroska, so the merge has to bring their
  // timestamps together.
  ASSERT_EQ(job.Merge({red, blue}, out.c_str(), MCConvertParam(), 0, nullptr), 0) << job.GetErrorInfo().message;
  auto facts = mctest::Probe(out);
  EXPECT_NEAR(std::atof(facts["format.duration"].c_str()), 2.1, 0.1);
  EXPECT_EQ(mctest::ColorAt(out, 0.5), "red");
  // Blue starts at 1.0 + 0.1 = 1.1 s, so this looks half a second into it.
  EXPECT_EQ(mctest::ColorAt(out, 1.6), "blue");
  EXPECT_TRUE(mctest::DecodesCleanly(out));
}

// The range applies to the merged timeline and not to each input. The second tone starts at 4.1 s
// and is stopped at 5 s, 0.9 s into its four; without the range the result would last 8.1 s.
TEST_F(JobKindsTest, MergeEndsAtTheFirstRangesEnd) {
  const std::vector<std::string> inputs = {Tone("long1.wav", 4.0, 300), Tone("long2.wav", 4.0, 500)};
  const std::string out = dir_ + "/five.wav";
  MCConvertParam p;
  p.ranges.push_back({0, 5 * kSecond});
  MCMediaConvert job;
  ASSERT_EQ(job.Merge(inputs, out.c_str(), p, 0, nullptr), 0) << job.GetErrorInfo().message;
  const DecodedFile f = DecodeFile(out);
  ASSERT_TRUE(f.ok) << f.error;
  EXPECT_NEAR(f.duration, 5.0, kFrame);
  EXPECT_NEAR(ToneIn(f, 4.3, 4.9), 500, 5);
}

TEST_F(JobKindsTest, RefusedJobsCreateNoFile) {
  const std::string in = Tone("in.wav", 1.0, 300);
  const std::string out = dir_ + "/refused.wav";
  MCMediaConvert job;
  // The jobs run while this array is being filled, and braces evaluate their entries in the order
  // written. All of them have therefore finished before the first check, and the error record read
  // below is that of the last one.
  const struct {
    const char* what;
    int rc;
  } cases[] = {
      {"merge, no inputs", job.Merge({}, out.c_str(), MCConvertParam(), 0, nullptr)},
      {"merge, refIndex past the list", job.Merge({in}, out.c_str(), MCConvertParam(), 1, nullptr)},
      {"merge, negative refIndex", job.Merge({in}, out.c_str(), MCConvertParam(), -1, nullptr)},
      {"cut, no ranges", job.Cut(in.c_str(), out.c_str(), MCConvertParam())},
      {"segment, no ranges", job.Segment(in.c_str(), dir_.c_str(), "wav", nullptr, nullptr, MCConvertParam())},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rc, AVERROR(EINVAL)) << c.what;
  EXPECT_EQ(job.GetErrorInfo().code, AVERROR(EINVAL));
  // Only the input is left, so neither the output nor any segment was created.
  EXPECT_EQ(mctest::ListDir(dir_), std::vector<std::string>{"in.wav"});
}

// Source seconds 2 to 4 (500 Hz) land at 0 to 2 in the output and 6 to 8 (900 Hz) at 2 to 4. The
// second range has to be moved back by the 2 s left out between them.
TEST_F(JobKindsTest, CutKeepsItsRangesWithoutGaps) {
  const std::string in = FourTones("four.wav");
  const std::string out = dir_ + "/cut.mp3";
  MCConvertParam p;
  p.ranges = {{2 * kSecond, 4 * kSecond}, {6 * kSecond, 8 * kSecond}};
  MCMediaConvert job;
  ASSERT_EQ(job.Cut(in.c_str(), out.c_str(), p), 0) << job.GetErrorInfo().message;
  const DecodedFile f = DecodeFile(out);
  ASSERT_TRUE(f.ok) << f.error;
  EXPECT_NEAR(f.duration, 4.0, kFrame);
  EXPECT_NEAR(ToneIn(f, 0.1, 1.9), 500, 5);
  EXPECT_NEAR(ToneIn(f, 2.1, 3.9), 900, 5);
  // The tones of the parts cut away, 300 and 700 Hz, may reach at most a twentieth of the wanted
  // one.
  EXPECT_LT(OthersRatio(f, 0.1, 1.9, 500, {300, 700}), 0.05);
  EXPECT_LT(OthersRatio(f, 2.1, 3.9, 900, {300, 700}), 0.05);

  // An open end runs to the input's end.
  const std::string tail = dir_ + "/tail.wav";
  p.ranges = {{5 * kSecond, std::numeric_limits<int64_t>::max()}};
  // The same job object runs a second time, so nothing left from the first cut may disturb it.
  // From 5 s on the input has one more second of 700 Hz and two of 900 Hz, hence 3 s in all.
  ASSERT_EQ(job.Cut(in.c_str(), tail.c_str(), p), 0) << job.GetErrorInfo().message;
  const DecodedFile t = DecodeFile(tail);
  EXPECT_NEAR(t.duration, 3.0, kFrame);
  EXPECT_NEAR(ToneIn(t, 0.1, 0.9), 700, 5);
  EXPECT_NEAR(ToneIn(t, 1.1, 2.9), 900, 5);
}

// A name function for Segment. The context pointer comes back as it was passed in and must point
// to an int that outlives the call; each call uses the number and then raises it, so three ranges
// give part-0 to part-2.
std::string NumberedName(void* context, const std::string&, const std::string& folder, int64_t, int64_t,
                         const std::string& extension) {
  int& n = *static_cast<int*>(context);
  return folder + "/part-" + std::to_string(n++) + "." + extension;
}

TEST_F(JobKindsTest, SegmentWritesOneFilePerRange) {
  const std::string in = FourTones("src.wav");
  const std::string folder = mctest::MakeTempDir("segments");
  MCConvertParam p;
  // The ranges touch without overlapping, and the second spans a change of tone at 4 s, so the
  // cuts do not all fall where the sound changes.
  p.ranges = {{0, 2 * kSecond}, {2 * kSecond, 5 * kSecond}, {5 * kSecond, 8 * kSecond}};
  MCMediaConvert job;
  // With no extension and no name function given, the outputs become MP4 files named after the
  // input and the range's bounds in microseconds.
  ASSERT_EQ(job.Segment(in.c_str(), folder.c_str(), nullptr, nullptr, nullptr, p), 0) << job.GetErrorInfo().message;
  const std::string names[] = {"/src_0-2000000.mp4", "/src_2000000-5000000.mp4", "/src_5000000-8000000.mp4"};
  const double lengths[] = {2, 3, 3};
  const double tones[] = {300, 500, 700};
  for (int i = 0; i < 3; ++i) {
    const DecodedFile f = DecodeFile(folder + names[i]);
    ASSERT_TRUE(f.ok) << names[i] << ": " << f.error;
    EXPECT_NEAR(f.duration, lengths[i], kFrame) << names[i];
    // The window is measured from each segment's own start. For the third that is 5.2 to 5.8 s of
    // the source, still inside its 700 Hz part, which ends at 6 s.
    EXPECT_NEAR(ToneIn(f, 0.2, 0.8), tones[i], 5) << names[i];
  }
  // Three files and no more: no temporary file may remain beside the segments.
  EXPECT_EQ(mctest::ListDir(folder).size(), 3u);

  // A caller's name function names the outputs.
  const std::string mine = mctest::MakeTempDir("named");
  int counter = 0;
  ASSERT_EQ(job.Segment(in.c_str(), mine.c_str(), "wav", &counter, NumberedName, p), 0);
  // The function was called exactly once per range; a further call would have left a gap in the
  // numbering.
  EXPECT_EQ(counter, 3);
  for (int i = 0; i < 3; ++i) {
    const DecodedFile f = DecodeFile(mine + "/part-" + std::to_string(i) + ".wav");
    ASSERT_TRUE(f.ok) << i;
    // WAV has no codec frames or padding, so the tolerance can be tighter than for the compressed
    // segments above.
    EXPECT_NEAR(f.duration, lengths[i], 0.01) << i;
  }
}

TEST(SegmentNames, DistinctForEveryRange) {
  EXPECT_EQ(MCDefaultSegmentName(nullptr, "/in/clip.mkv", "/out", 12, 345, "mp4"), "/out/clip_12-345.mp4");
  // Without a separator both ranges would read 12345, and the second segment would overwrite the
  // first.
  EXPECT_NE(MCDefaultSegmentName(nullptr, "/in/clip.mkv", "/out", 12, 345, "mp4"),
            MCDefaultSegmentName(nullptr, "/in/clip.mkv", "/out", 1, 2345, "mp4"));
  // Long paths are not cut short.
  const std::string folder = "/" + std::string(600, 'f');
  EXPECT_EQ(MCDefaultSegmentName(nullptr, "/a/b.wav", folder, 0, 1, "wav"), folder + "/b_0-1.wav");
}

}  // namespace

namespace {

// TMPDIR belongs to the whole process, so it is changed for one test at a time and put back
// afterwards; otherwise later tests would write their temporary files into this folder.
class TwoPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = mctest::MakeTempDir("twopass");
    // The statistics' folder is made under TMPDIR: a folder of the test's
    // own shows whether anything is left there.
    statsRoot_ = mctest::MakeTempDir("twopass-tmp");
    const char* old = std::getenv("TMPDIR");
    // Copied into a string before setenv, which may invalidate the pointer getenv returned. The
    // flag beside it keeps an unset variable apart from one set to nothing.
    oldTmp_ = old ? old : "";
    hadTmp_ = old != nullptr;
    setenv("TMPDIR", statsRoot_.c_str(), 1);
  }
  void TearDown() override {
    if (hadTmp_) setenv("TMPDIR", oldTmp_.c_str(), 1);
    else unsetenv("TMPDIR");
  }
  std::string dir_, statsRoot_, oldTmp_;
  bool hadTmp_ = false;
};

TEST_F(TwoPassTest, SecondPassHitsTheBitRateAndLeavesNoStatistics) {
  // Detailed, moving picture with sound: the passes drop the sound.
  const std::string in = dir_ + "/detail.mkv";
  // Moving detail, added noise and a low CRF give the encoder plenty to spend bits on. A plain
  // picture could stay far below the target rate however well the passes worked.
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=4", "-f", "lavfi", "-i", "sine=d=4",
                              "-vf", "noise=alls=6:allf=t", "-c:v", "libx264", "-crf", "12", "-preset", "ultrafast",
                              "-c:a", "aac", in}));
  const std::string first = dir_ + "/pass1.mp4", second = dir_ + "/pass2.mp4";
  std::string a0 = "twopass", a1 = in, a2 = first, a3 = second;
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data()};
  MCMediaConvert job;
  ASSERT_EQ(job.ConvertTwoPass(4, argv), 0) << job.GetErrorInfo().message;
  for (const std::string& out : {first, second}) {
    auto facts = mctest::Probe(out);
    EXPECT_EQ(facts["streams.stream.0.codec_name"], "h264") << out;
    // No second stream exists at all, so the sound was left out and not merely silenced.
    EXPECT_EQ(facts.count("streams.stream.1.codec_type"), 0u) << out;
  }
  const double rate = std::atof(mctest::Probe(second)["streams.stream.0.bit_rate"].c_str());
  // The target is 1 Mbit/s, met within 10 percent. Only the second pass is held to it, since that
  // is the one that can use the statistics.
  EXPECT_NEAR(rate, 1000000, 100000);
  EXPECT_TRUE(mctest::ListDir(statsRoot_).empty());
}

TEST_F(TwoPassTest, MissingInputStopsAtTheFirstPass) {
  const std::string first = dir_ + "/pass1.mp4", second = dir_ + "/pass2.mp4";
  std::string a0 = "twopass", a1 = dir_ + "/none.mkv", a2 = first, a3 = second;
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data()};
  MCMediaConvert job;
  const int rc = job.ConvertTwoPass(4, argv);
  EXPECT_EQ(rc, AVERROR(ENOENT));
  EXPECT_EQ(job.GetErrorInfo().code, rc);
  // With neither output present, the failed first pass did not leave a file, and the second left
  // none either.
  EXPECT_TRUE(mctest::ListDir(dir_).empty());
  EXPECT_TRUE(mctest::ListDir(statsRoot_).empty());
  char* few[] = {a0.data(), a1.data()};
  // Two entries lack both output paths; the count has to be refused before the missing entries are
  // read.
  EXPECT_EQ(job.ConvertTwoPass(2, few), AVERROR(EINVAL));
}

}  // namespace

namespace {

TEST_F(JobKindsTest, TitlePictureBeforeTheVideo) {
  const std::string title = dir_ + "/title.png", video = dir_ + "/blue.mp4";
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=96x64", "-frames:v", "1", title}));
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "color=c=blue:s=96x64:r=25:d=2", "-f", "lavfi", "-i", "sine=d=2",
                              "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest", video}));
  const std::string out = dir_ + "/titled.mp4";
  MCConvertParam p;
  p.title.sourcePath = title;
  p.title.titleLength = kSecond;
  MCMediaConvert job;
  ASSERT_EQ(job.TitlePage(video.c_str(), out.c_str(), p), 0) << job.GetErrorInfo().message;
  auto facts = mctest::Probe(out);
  // One second of title and two of video. The samples at 0.9 and 1.2 s below lie on either side of
  // the change at 1 s.
  EXPECT_NEAR(std::atof(facts["format.duration"].c_str()), 3.0, 0.1);
  EXPECT_EQ(mctest::ColorAt(out, 0.1), "red");
  EXPECT_EQ(mctest::ColorAt(out, 0.9), "red");
  EXPECT_EQ(mctest::ColorAt(out, 1.2), "blue");
  EXPECT_EQ(mctest::ColorAt(out, 2.8), "blue");
  EXPECT_TRUE(mctest::DecodesCleanly(out));
}

// The input is also the title's source, so the same file is read for two purposes and the title
// must not shift or use up the video's own frames.
TEST_F(JobKindsTest, TitleTakenFromTheInputAtTitleTime) {
  // Green (lime) for a second, then blue: the title is the first frame at 1 s.
  const std::string video = dir_ + "/two.mp4";
  // At 25 frames a second and with keyframes at most 10 frames apart, a seek to 1 s may land on an
  // earlier keyframe that is still lime. Frames before the title time have to be skipped, or the
  // title would come out green.
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "color=c=lime:s=96x64:r=25:d=1", "-f", "lavfi", "-i",
                              "color=c=blue:s=96x64:r=25:d=1", "-filter_complex", "concat=n=2:v=1:a=0", "-c:v",
                              "libx264", "-preset", "ultrafast", "-g", "10", video}));
  const std::string out = dir_ + "/self.mp4";
  MCConvertParam p;
  p.title.sourcePath = video;
  p.title.titleTime = kSecond;
  p.title.titleLength = kSecond;
  MCMediaConvert job;
  ASSERT_EQ(job.TitlePage(video.c_str(), out.c_str(), p), 0) << job.GetErrorInfo().message;
  EXPECT_NEAR(std::atof(mctest::Probe(out)["format.duration"].c_str()), 3.0, 0.1);
  // Blue here can only be the title, as the input itself opens with lime. The video then follows
  // from its beginning: lime from 1 to 2 s and blue from 2 to 3 s.
  EXPECT_EQ(mctest::ColorAt(out, 0.5), "blue");
  EXPECT_EQ(mctest::ColorAt(out, 1.5), "green");
  EXPECT_EQ(mctest::ColorAt(out, 2.5), "blue");
}

}  // namespace
