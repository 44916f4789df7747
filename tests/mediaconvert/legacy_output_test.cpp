// The output side of the media file object: encoders chosen and fitted
// from the container and the parameter block, on inputs made by ffmpeg.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/media/media_files_helper.h"
#include "z_tolvane/FFmpegFile.h"

namespace {

class LegacyOutputTest : public ::testing::Test {
 protected:
  // The inputs are made once for the suite and shared by path, so a test opens them but does not
  // write to them. An ASSERT that fails here stops the rest of the setup.
  static void SetUpTestSuite() {
    dir_ = mctest::MakeTempDir("legacy-out");
    video_ = dir_ + "/in.mp4";
    // The sound runs at 32000 Hz, a rate that no other input uses. An output at 32000 therefore
    // shows that the rate came from this input and not from a default.
    ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=1", "-f", "lavfi", "-i",
                                "sine=sample_rate=32000:d=1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                                video_}));
    sound48k_ = dir_ + "/in48k.wav";
    ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=48000:d=1", sound48k_}));
    sound44k_ = dir_ + "/in44k.wav";
    ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=44100:d=1", sound44k_}));
  }
  static std::string dir_, video_, sound48k_, sound44k_;
};
std::string LegacyOutputTest::dir_, LegacyOutputTest::video_, LegacyOutputTest::sound48k_, LegacyOutputTest::sound44k_;

TEST_F(LegacyOutputTest, EncodersFollowContainerAndParameters) {
  const struct {
    const std::string* input;
    const char* output;
    double audioKbps;
    const char* videoEncoder;  // null: no video stream
    const char* audioEncoder;
    int rate;
    int64_t bitRate;  // 0: not checked
  } cases[] = {
      // Hardware candidates are tried first and give way to the software
      // encoder; the sound keeps the input's rate.
      {&video_, "out.mp4", -1, "libx264", "aac", 32000, 0},
      {&sound48k_, "out.flv", -1, nullptr, "libmp3lame", 44100, 0},
      {&sound44k_, "out.mp2", 128, nullptr, "mp2", 44100, 128000},
      {&sound48k_, "out.mxf", -1, nullptr, "pcm_s16le", 48000, 0},
  };
  for (const auto& c : cases) {
    FFmpegFile input;
    // Both streams are asked for even when the input is a plain wav, so Open must accept a file
    // without pictures. The caller owns the returned media.
    std::unique_ptr<MCMedia> media(input.Open(c.input->c_str(), true, true));
    ASSERT_NE(media, nullptr) << c.output;
    MCConvertParam p;
    p.audioBitRate = c.audioKbps;
    FFmpegFile output;
    const std::string path = dir_ + "/" + c.output;
    ASSERT_TRUE(output.OpenOutputFile(path.c_str(), &input, p)) << c.output;
    if (c.videoEncoder) {
      ASSERT_NE(output.VideoContext(), nullptr) << c.output;
      EXPECT_STREQ(output.VideoContext()->codec->name, c.videoEncoder) << c.output;
      EXPECT_FALSE(p.hwEncode) << c.output;
      // The parameter block sets no size, so the encoder must take the input's 160.
      EXPECT_EQ(output.VideoContext()->width, 160);
    } else {
      EXPECT_EQ(output.VideoContext(), nullptr) << c.output;
    }
    ASSERT_NE(output.AudioContext(), nullptr) << c.output;
    EXPECT_STREQ(output.AudioContext()->codec->name, c.audioEncoder) << c.output;
    EXPECT_EQ(output.AudioContext()->sample_rate, c.rate) << c.output;
    // The block counts in kilobits and the encoder in bits: 128 becomes 128000.
    if (c.bitRate) {
      EXPECT_EQ(output.AudioContext()->bit_rate, c.bitRate) << c.output;
    }
    // Nothing has been written yet, neither header nor packets, so opening alone must create the
    // file.
    EXPECT_TRUE(mctest::FileExists(path)) << c.output;
  }
}

TEST_F(LegacyOutputTest, SoundStreamThatCannotBeMadeFailsTheOutput) {
  FFmpegFile input;
  std::unique_ptr<MCMedia> media(input.Open(sound44k_.c_str(), true, false));
  ASSERT_NE(media, nullptr);
  MCConvertParam p;
  p.flacLevel = 99;  // beyond what the FLAC encoder accepts
  FFmpegFile output;
  const std::string path = dir_ + "/bad.flac";
  EXPECT_FALSE(output.OpenOutputFile(path.c_str(), &input, p));
  // A refused output must leave no file at its path.
  EXPECT_FALSE(mctest::FileExists(path));
}

TEST(LegacyOutput, FitVideoBitRateCapsByPictureAndLowersHighRates) {
  // The context has no codec and is never opened, because the fitting works on its plain fields.
  // The checks below are EXPECTs, so the free at the end is reached even when one fails.
  AVCodecContext* ctx = avcodec_alloc_context3(nullptr);
  ctx->width = 100;
  ctx->height = 50;
  ctx->framerate = AVRational{60, 1};
  ctx->bit_rate = 10000000;
  MCConvertParam p;
  p.videoBitRateFactor = 0.5f;
  p.frameRateFactor = 0.5;
  FFmpegFile::FitVideoBitRate(ctx, p);
  EXPECT_EQ(av_cmp_q(ctx->framerate, AVRational{30, 1}), 0);
  // The rate factor first turns 60 pictures a second into 30. The cap is then 100 * 50 * 30 * 0.5
  // = 75000, far below the 10000000 asked for, so the cap wins.
  EXPECT_EQ(ctx->bit_rate, 100 * 50 * 30 / 2);
  EXPECT_EQ(ctx->rc_max_rate, ctx->bit_rate);
  EXPECT_EQ(ctx->rc_buffer_size, ctx->bit_rate);
  // A rate already below the cap stays.
  ctx->bit_rate = 1000;
  // The context goes in with 30 pictures a second this time. Even at half of that the cap would be
  // 37500, so 1000 stays below it.
  FFmpegFile::FitVideoBitRate(ctx, p);
  EXPECT_EQ(ctx->bit_rate, 1000);
  avcodec_free_context(&ctx);
}

}  // namespace
