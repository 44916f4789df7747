// The file-by-file transcoder on files made by ffmpeg: one continuous
// timeline across inputs, a looped replacement sound, silence for a
// soundless input, frame-rate filling, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/audio/decoded_file_helper.h"
#include "support/media/media_files_helper.h"
#include "support/Process.h"
#include "mediaconvert/MCMediaConvert.h"
#include "mediaconvert/MCLog.h"
#include "z_tolvane/FFmpegFile.h"
#include "z_tolvane/TranslateAudio.h"

namespace {

// Presentation times of the first video stream's frames, in seconds.
std::vector<double> VideoFrameTimes(const std::string& path) {
  // Frames are asked for rather than packets because they come out in presentation order, which
  // packets need not do when the encoder reorders pictures. Lines that do not start with a digit,
  // such as "N/A", are skipped.
  std::istringstream lines(test_support::Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                              "frame=pts_time", "-of", "csv=p=0", path})
                               .out);
  std::vector<double> times;
  // ffprobe puts blank lines between some frames' records.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') times.push_back(std::atof(line.c_str()));
  return times;
}

// The sum is divided by the length asked for, so a range reaching past the end of the samples
// counts the excess as silence. An empty or reversed range gives 0.
double Rms(const std::vector<short>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to && i < s.size(); ++i) sum += static_cast<double>(s[i]) * s[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

// The inputs are built once and only read by the tests. Their lengths are chosen to add up: 3 s
// plus 2 s makes 5 s with either second file. Their own sound is 300 Hz and the replacement 1000
// Hz, so a tone measurement tells which one reached the output.
class LegacyConcatTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = mctest::MakeTempDir("legacy-concat");
    first_ = dir_ + "/first30.mp4";
    ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x120:r=30:d=3", "-f", "lavfi", "-i",
                                "sine=f=300:sample_rate=44100:d=3", "-c:v", "libx264", "-preset", "ultrafast",
                                "-pix_fmt", "yuv420p", "-c:a", "aac", first_}));
    second_ = dir_ + "/second25.mp4";
    ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=2", "-f", "lavfi", "-i",
                                "sine=f=300:sample_rate=44100:d=2", "-c:v", "libx264", "-preset", "ultrafast",
                                "-pix_fmt", "yuv420p", "-c:a", "aac", second_}));
    soundless_ = dir_ + "/soundless.mp4";
    ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x120:r=30:d=2", "-c:v", "libx264", "-preset",
                                "ultrafast", "-pix_fmt", "yuv420p", soundless_}));
    tone_ = dir_ + "/tone1000.wav";
    ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=f=1000:sample_rate=44100:d=1", tone_}));
  }
  static std::string dir_, first_, second_, soundless_, tone_;
};
std::string LegacyConcatTest::dir_, LegacyConcatTest::first_, LegacyConcatTest::second_, LegacyConcatTest::soundless_,
    LegacyConcatTest::tone_;

TEST_F(LegacyConcatTest, ReplacementSoundLoopsOverBothInputsOnOneTimeline) {
  const std::string out = dir_ + "/replaced.mp4";
  MCConvertParam p;
  p.secondInputPath = tone_;
  MCMediaConvert job;
  ASSERT_EQ(job.Concat({first_, second_}, out.c_str(), p, 0, nullptr), 0);

  const audio_test::DecodedFile sound = audio_test::DecodeFile(out);
  ASSERT_TRUE(sound.ok) << sound.error;
  EXPECT_NEAR(sound.duration, 5.0, 0.1);
  // The one-second tone fills all five seconds: every second of the
  // output carries it, none the inputs' own 300 Hz, and nothing is quiet.
  for (int second = 0; second < 5; ++second) {
    // Each window leaves out the first and last tenth of its second, keeping the loop's joints out
    // of the tone measurement. At 44100 Hz, second 2 covers samples 92610 to 127890.
    const size_t from = static_cast<size_t>(second) * sound.rate + sound.rate / 10;
    const std::vector<short> part(
        sound.mono.begin() + static_cast<long>(from),
        sound.mono.begin() + static_cast<long>(std::min(sound.mono.size(), from + sound.rate * 8 / 10)));
    // ffmpeg's sine is an eighth of full scale: about 4096.
    EXPECT_GT(audio_test::ToneAmplitude(part, sound.rate, 1000), 2000) << "second " << second;
    EXPECT_LT(audio_test::ToneAmplitude(part, sound.rate, 300), 200) << "second " << second;
  }
  // Unlike the windows above, this check and the next take in the loop joints. One second of 1000
  // Hz is a whole number of cycles, so an exact loop keeps its phase and the five seconds still
  // measure as one tone.
  EXPECT_EQ(audio_test::QuietBlocksInside(sound.mono, sound.rate, 1000), 0);
  EXPECT_GT(audio_test::ToneAmplitude(sound.mono, sound.rate, 1000), 2000);

  // The 30 fps encoder follows the first input; the 25 fps second input
  // gets repeated pictures, so frames stay 1/30 s apart throughout.
  const std::vector<double> times = VideoFrameTimes(out);
  ASSERT_FALSE(times.empty());
  // 3 s and 2 s at 30 fps make 90 + 60 = 150 frames. Without the repeated pictures the second
  // input would add only 50, and 140 is outside the tolerance.
  EXPECT_NEAR(static_cast<double>(times.size()), 150.0, 3.0);
  for (size_t i = 1; i < times.size(); ++i) {
    ASSERT_GT(times[i], times[i - 1]) << "frame " << i;
    // The limit is 0.05 s, so a single dropped frame, which leaves a gap of 0.067 s, fails. A 25
    // fps step of 0.04 s would pass, which is why the frame count is checked as well.
    ASSERT_LT(times[i] - times[i - 1], 1.5 / 30) << "gap before frame " << i;
  }
  // The last frame starts one frame before the end, at about 4.967 s.
  EXPECT_NEAR(times.back(), 5.0 - 1.0 / 30, 0.1);
}

TEST_F(LegacyConcatTest, InputWithoutSoundGetsSilenceOfItsLength) {
  const std::string out = dir_ + "/silence.mp4";
  MCConvertParam p;
  MCMediaConvert job;
  ASSERT_EQ(job.Concat({first_, soundless_}, out.c_str(), p, 0, nullptr), 0);

  const audio_test::DecodedFile sound = audio_test::DecodeFile(out);
  ASSERT_TRUE(sound.ok) << sound.error;
  EXPECT_NEAR(sound.duration, 5.0, 0.1);
  // This takes 0.5 s to 2.5 s, well inside the three seconds of the first input.
  const std::vector<short> firstPart(sound.mono.begin() + sound.rate / 2, sound.mono.begin() + sound.rate * 5 / 2);
  EXPECT_GT(audio_test::ToneAmplitude(firstPart, sound.rate, 300), 2000);
  // Measuring starts at 3.1 s, a tenth of a second after the join, because a lossy codec can smear
  // the end of the tone into the silence. The multiplication comes before the division to keep the
  // integer arithmetic exact: 44100 * 31 / 10 = 136710.
  EXPECT_LT(Rms(sound.mono, static_cast<size_t>(sound.rate) * 31 / 10, sound.mono.size()), 50);

  const std::vector<double> times = VideoFrameTimes(out);
  EXPECT_NEAR(static_cast<double>(times.size()), 150.0, 3.0);
}

TEST_F(LegacyConcatTest, RefusalsCreateNoFile) {
  const std::string out = dir_ + "/refused.mp4";
  MCConvertParam soundless;
  // Despite the variable's name, both streams are turned off, which is the "nothing kept" case.
  soundless.keepAudio = false;
  soundless.keepVideo = false;
  const struct {
    const char* what;
    std::vector<std::string> inputs;
    int refIndex;
    MCConvertParam param;
  } cases[] = {
      {"refIndex beyond the list", {first_, second_}, 2, MCConvertParam{}},
      {"negative refIndex", {first_}, -1, MCConvertParam{}},
      {"no inputs", {}, 0, MCConvertParam{}},
      {"nothing kept", {first_}, 0, soundless},
      {"unreadable reference", {dir_ + "/missing.mp4"}, 0, MCConvertParam{}},
  };
  // All cases share one output path, and each must leave it absent. With two inputs the valid
  // indexes are 0 and 1, so 2 is the first one past the end.
  for (const auto& c : cases) {
    MCMediaConvert job;
    EXPECT_EQ(job.Concat(c.inputs, out.c_str(), c.param, c.refIndex, nullptr), -1) << c.what;
    EXPECT_FALSE(mctest::FileExists(out)) << c.what;
  }
}

TEST_F(LegacyConcatTest, OutputThatCannotBeSetUpLeavesAnExistingFileAlone) {
  // No container format matches this extension, so setting up the output fails. The existing file
  // keeps its bytes only if that failure comes before the file is opened for writing.
  const std::string out = dir_ + "/keep.nosuchcontainer";
  mctest::WriteFile(out, "the user's own bytes");
  MCMediaConvert job;
  EXPECT_EQ(job.Concat({first_}, out.c_str(), MCConvertParam{}, 0, nullptr), -1);
  EXPECT_EQ(mctest::ReadFile(out), "the user's own bytes");
}

TEST_F(LegacyConcatTest, UnreadableLaterInputFailsButFinishesTheOutput) {
  const std::string out = dir_ + "/partial.mp4";
  MCMediaConvert job;
  const std::string log = dir_ + "/partial.log";
  // The missing file sits between two good ones, so the result shows both that the job fails and
  // where it stops.
  EXPECT_EQ(job.Concat({first_, dir_ + "/missing.mp4", second_}, out.c_str(), MCConvertParam{}, 0, log.c_str()), -1);
  // The job's messages went to its log, and only while it ran.
  EXPECT_NE(mctest::ReadFile(log).find("missing.mp4"), std::string::npos);
  // The job object still exists here, so the redirection has to end with the Concat call and not
  // with the object's lifetime.
  MCLogPrintf("after the job\n");
  EXPECT_EQ(mctest::ReadFile(log).find("after the job"), std::string::npos);
  // What came before the unreadable input is a complete, playable file.
  EXPECT_TRUE(mctest::DecodesCleanly(out));
  const audio_test::DecodedFile sound = audio_test::DecodeFile(out);
  ASSERT_TRUE(sound.ok) << sound.error;
  // Only the first input's three seconds are there. Had the job gone on to the third input, the
  // sound would last about 5 s.
  EXPECT_NEAR(sound.duration, 3.0, 0.1);
}

TEST_F(LegacyConcatTest, RangeSeeksOnThePictureAndKeepsOnlyItsSound) {
  // The sound changes from 300 Hz to 900 Hz at 2 s, exactly where the range starts, so any sound
  // kept from before the cut shows up as 300 Hz.
  const std::string twoTones = dir_ + "/two-tones.mp4";
  std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc=s=160x120:r=30:d=4"};
  args.insert(args.end(), {"-f", "lavfi", "-i", "sine=f=300:sample_rate=44100:d=2"});
  args.insert(args.end(), {"-f", "lavfi", "-i", "sine=f=900:sample_rate=44100:d=2"});
  args.insert(args.end(), {"-filter_complex", "[1][2]concat=n=2:v=0:a=1", "-c:v", "libx264", "-preset", "ultrafast"});
  // A keyframe at least every 10 frames, a third of a second at 30 fps, gives the seek a nearby
  // place to land.
  args.insert(args.end(), {"-pix_fmt", "yuv420p", "-g", "10", "-c:a", "aac", twoTones});
  ASSERT_TRUE(mctest::Ffmpeg(args));
  AVRational tb{};
  {
    // The probe lives in its own block so that the file is closed again before the job opens it.
    // The time base is copied out because the stream belongs to the probe.
    FFmpegFile probe;
    std::unique_ptr<MCMedia> media(probe.Open(twoTones.c_str(), true, true));
    ASSERT_NE(media, nullptr);
    tb = probe.GetVideoStream()->time_base;
  }
  MCConvertParam p;
  // Ranges are in the picture stream's own time.
  p.ranges = {{av_rescale_q(2, AVRational{1, 1}, tb), std::numeric_limits<int64_t>::max()}};
  const std::string out = dir_ + "/range.mp4";
  MCMediaConvert job;
  ASSERT_EQ(job.Concat({twoTones}, out.c_str(), p, 0, nullptr), 0);

  const audio_test::DecodedFile sound = audio_test::DecodeFile(out);
  ASSERT_TRUE(sound.ok) << sound.error;
  EXPECT_NEAR(sound.duration, 2.0, 0.1);
  // A tenth of a second is trimmed from both ends, so that codec edges and the change of tone at
  // the cut do not disturb the measurement.
  const std::vector<short> inner(sound.mono.begin() + sound.rate / 10, sound.mono.end() - sound.rate / 10);
  EXPECT_GT(audio_test::ToneAmplitude(inner, sound.rate, 900), 2000);
  EXPECT_LT(audio_test::ToneAmplitude(inner, sound.rate, 300), 200);
  const std::vector<double> times = VideoFrameTimes(out);
  EXPECT_NEAR(static_cast<double>(times.size()), 60.0, 3.0);
  ASSERT_FALSE(times.empty());
  // The kept part must be moved to the start of the output. Frames that kept their source times
  // would begin near 2 s.
  EXPECT_LT(times.front(), 0.05);
}

// "pts duration" of each packet of the first subtitle stream, in seconds.
std::vector<std::pair<double, double>> SubtitlePackets(const std::string& path) {
  std::istringstream lines(test_support::Run({"ffprobe", "-v", "error", "-select_streams", "s:0", "-show_entries",
                                              "packet=pts_time,duration_time", "-of", "csv=p=0", path})
                               .out);
  std::vector<std::pair<double, double>> packets;
  for (std::string line; std::getline(lines, line);) {
    double pts = 0, duration = 0;
    // Both numbers must parse, so blank lines and packets without a time or duration are left out.
    // "0.500000,1.000000" becomes the pair 0.5 and 1.0.
    if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) == 2) packets.emplace_back(pts, duration);
  }
  return packets;
}

TEST_F(LegacyConcatTest, SubtitlesFollowTheirFileOntoTheOutputTimeline) {
  const std::string srt = dir_ + "/hello.srt";
  mctest::WriteFile(srt, "1\n00:00:00,500 --> 00:00:01,500\nHello\n\n");
  const std::string titled = dir_ + "/titled.mkv";
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x120:r=30:d=2", "-i", srt, "-c:v", "libx264",
                              "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:s", "srt", titled}));
  const std::string out = dir_ + "/titled-out.mkv";
  MCMediaConvert job;
  // The same file is used twice, so the second subtitle has to move by the length of the first
  // copy. That length is the picture's 2 s, giving 0.5 + 2 = 2.5; counting from the subtitle's end
  // at 1.5 s would put it at 2.0.
  ASSERT_EQ(job.Concat({titled, titled}, out.c_str(), MCConvertParam{}, 0, nullptr), 0);
  const auto packets = SubtitlePackets(out);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_NEAR(packets[0].first, 0.5, 0.05);
  EXPECT_NEAR(packets[1].first, 2.5, 0.05);
  for (const auto& packet : packets) EXPECT_NEAR(packet.second, 1.0, 0.05);
}

// Write progress is recorded in the order it arrives, and both callbacks return true. Read
// progress is not recorded.
class ProgressLog : public MCIConvertListener {
 public:
  bool OnReadProgress(std::wstring, int64_t, int64_t) override { return true; }
  bool OnWriteProgress(std::wstring name, int64_t position, int64_t total) override {
    calls.push_back({name, position, total});
    return true;
  }
  struct Call {
    std::wstring name;
    int64_t position, total;
  };
  std::vector<Call> calls;
};

TEST_F(LegacyConcatTest, ProgressRunsForwardPerFileOverTheKeptLength) {
  const std::string out = dir_ + "/progress.mp4";
  MCMediaConvert job;
  ProgressLog log;
  job.listener = &log;
  MCConvertParam p;
  p.progressInterval = 10;
  ASSERT_EQ(job.Concat({first_, second_}, out.c_str(), p, 0, nullptr), 0);
  for (const std::string& file : {first_, second_}) {
    // The path is widened byte by byte, which gives the right name only while the path is plain
    // ASCII.
    const std::wstring name(file.begin(), file.end());
    std::vector<ProgressLog::Call> mine;
    for (const auto& c : log.calls) {
      if (c.name == name) mine.push_back(c);
    }
    // Three calls are the least that make the checks below useful: two timed reports, which can be
    // compared, and the closing one.
    ASSERT_GE(mine.size(), 3u) << file;
    // A file's last report is the pair 1 of 1, a completion mark and not a time. It is removed
    // before the remaining reports are read as microseconds.
    EXPECT_EQ(mine.back().position, 1);
    EXPECT_EQ(mine.back().total, 1);
    mine.pop_back();
    // Times against the file's kept length, in microseconds.
    const double seconds = file == first_ ? 3.0 : 2.0;
    for (size_t i = 0; i < mine.size(); ++i) {
      EXPECT_NEAR(static_cast<double>(mine[i].total) / 1e6, seconds, 0.1) << file;
      EXPECT_LE(mine[i].position, mine[i].total) << file;
      if (i > 0) {
        // Equal positions are allowed; only a step backwards fails.
        EXPECT_GE(mine[i].position, mine[i - 1].position) << file;
      }
    }
    // The last timed report must be past 70 percent, for example beyond 2.1 s of the first file's
    // 3 s, so reports that stop early are caught.
    EXPECT_GT(static_cast<double>(mine.back().position) / static_cast<double>(mine.back().total), 0.7) << file;
  }
}

TEST_F(LegacyConcatTest, TheLogosOwnFileReportsNoProgress) {
  const std::string out = dir_ + "/logo-file.mp4";
  MCMediaConvert job;
  ProgressLog log;
  job.listener = &log;
  MCConvertParam p;
  p.progressInterval = 10;
  // The logo path is the second input itself. That file is still converted, but must send no
  // reports, not even the closing 1 of 1, so every recorded call carries the first file's name.
  p.legacyWatermarkPath = second_;
  ASSERT_EQ(job.Concat({first_, second_}, out.c_str(), p, 0, nullptr), 0);
  const std::wstring firstName(first_.begin(), first_.end());
  ASSERT_FALSE(log.calls.empty());
  for (const auto& c : log.calls) EXPECT_EQ(c.name, firstName);
  EXPECT_EQ(job.param.progressInterval, 10);  // restored after the file
}

// The job is cancelled by clearing its enabled flag from inside the callback, while the callback
// itself still returns true. Waiting for a position above 0 means the job is under way before it
// stops. The job pointer is borrowed, so the job must outlive the listener's use.
class CancelOnFirstProgress : public MCIConvertListener {
 public:
  explicit CancelOnFirstProgress(MCMediaConvert* job) : job_(job) {}
  bool OnReadProgress(std::wstring, int64_t, int64_t) override { return true; }
  bool OnWriteProgress(std::wstring, int64_t position, int64_t) override {
    if (position > 0) job_->enabled = false;
    return true;
  }

 private:
  MCMediaConvert* job_;
};

TEST_F(LegacyConcatTest, CancelStopsEarlyAndStillClosesTheFile) {
  const std::string out = dir_ + "/cancelled.mp4";
  MCMediaConvert job;
  CancelOnFirstProgress listener(&job);
  job.listener = &listener;
  MCConvertParam p;
  p.progressInterval = 20;
  // Cancelling has its own return value, which tells it apart from the -1 of a failed job.
  EXPECT_EQ(job.Concat({first_, second_}, out.c_str(), p, 0, nullptr), AVERROR_EXIT);
  EXPECT_TRUE(mctest::DecodesCleanly(out));
  const audio_test::DecodedFile sound = audio_test::DecodeFile(out);
  ASSERT_TRUE(sound.ok) << sound.error;
  // The whole job would give 5 s of sound; less than 2 s shows it stopped within the first input.
  EXPECT_LT(sound.duration, 2.0);
}

}  // namespace

namespace {

// A decoded frame that would resample to more than the converted-sample
// buffer holds is refused with -2 and the overload message, before any
// conversion.
TEST(LegacyAudioLimitTest, OversizedFrameIsRefused) {
  const std::string dir = mctest::MakeTempDir("legacy-limit");
  const std::string in = dir + "/in.wav";
  ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=22050:d=1", "-ac", "1", in}));
  FFmpegFile input;
  std::unique_ptr<MCMedia> media(input.Open(in.c_str(), true, false));
  ASSERT_NE(media, nullptr);
  MCConvertParam p;
  p.sampleRate = 44100;  // doubling the rate doubles the samples
  FFmpegFile output;
  const std::string out = dir + "/out.wav";
  // The output is set up from the opened input, and its header is written before the audio encoder
  // and the resampler are initialised against the two files.
  ASSERT_TRUE(output.OpenOutputFile(out.c_str(), &input, p));
  ASSERT_TRUE(output.WriteHeader());
  TranslateAudio audio;
  ASSERT_EQ(audio.InitOutput(&output), 0);
  ASSERT_EQ(audio.InitResampler(&input), 0);

  // After doubling, the first case needs the buffer's limit plus 2000 samples, and the second only
  // 8192. The refused frame comes first, so the small one also shows that the same object still
  // works after a refusal.
  const struct {
    int samples;
    int want;
  } cases[] = {{TranslateAudio::kMaxConvertedSamples / 2 + 1000, -2}, {4096, 0}};
  for (const auto& c : cases) {
    AVFrame* frame = av_frame_alloc();
    frame->nb_samples = c.samples;
    frame->format = input.AudioContext()->sample_fmt;
    frame->sample_rate = input.AudioContext()->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &input.AudioContext()->ch_layout);
    // The sample count, format and channel layout have to be set before this call, because it
    // sizes the buffer from them. The new buffer's contents are undefined, hence the silence
    // written next.
    ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
    av_samples_set_silence(frame->extended_data, 0, c.samples, frame->ch_layout.nb_channels,
                           static_cast<AVSampleFormat>(frame->format));
    const std::string log = dir + "/log" + std::to_string(c.samples) + ".txt";
    int rc;
    {
      // The redirection ends with this block, before the log is read back below.
      MCLogRedirect redirect(log.c_str());
      rc = audio.ConvertSamples(frame);
    }
    av_frame_free(&frame);
    EXPECT_EQ(rc, c.want) << c.samples;
    // The message must appear exactly when the frame is refused; the small frame must not produce
    // it.
    EXPECT_EQ(mctest::ReadFile(log).find("frame_size overload that member\n") != std::string::npos, c.want == -2)
        << c.samples;
  }
  // 4096 samples at twice the rate make 8192. The lower bound leaves room for the few that a
  // resampler holds back.
  EXPECT_GT(audio.EndPosition(), 8000);  // the small frame went through
  // Flushing can still write packets, so it has to come before the trailer closes the file.
  EXPECT_EQ(audio.FlushEncoder(), 0);
  EXPECT_TRUE(output.WriteTrailer());
}

}  // namespace
