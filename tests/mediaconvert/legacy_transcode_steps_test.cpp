// The file-by-file transcoder's steps driven one at a time on files made by
// ffmpeg: a packet of each kind against its range, the end of the sound
// (what the FIFO and the encoder still hold) and the flush of the picture
// (what the decoder and the encoder still hold).
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "support/media/media_files_helper.h"
#include "mediaconvert/MCMediaConvert.h"
#include "z_tolvane/FFmpegFile.h"
#include "z_tolvane/MCLegacyState.h"
#include "z_tolvane/TranscodePackets.h"

namespace {

constexpr int64_t kOpenEnd = std::numeric_limits<int64_t>::max();

class LegacyTranscodeStepsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = mctest::MakeTempDir("legacy-transcode-steps");
    // 44100 samples: 43 whole frames of 1024 and 68 left over.
    tone_ = dir_ + "/tone.wav";
    ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:sample_rate=44100:d=1", "-ac", "1", tone_}));
    // B-frames make the decoder hold pictures back until it is drained.
    clip_ = dir_ + "/clip.mp4";
    ASSERT_TRUE(mctest::Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=1", "-c:v", "libx264", "-preset",
                                "medium", "-bf", "3", "-pix_fmt", "yuv420p", clip_}));
  }

  // Opens `input` and an output `name` from it, with the translators wired
  // as Concat wires them.
  void Open(const std::string& input, const std::string& name, bool audio, bool video) {
    // The translators point into the last input: they go first.
    state_.reset();
    media_.reset();
    input_ = std::make_unique<FFmpegFile>();
    media_.reset(input_->Open(input.c_str(), audio, video));
    ASSERT_NE(media_, nullptr);
    state_ = std::make_unique<MCLegacyState>();
    out_ = dir_ + "/" + name;
    MCConvertParam p;
    p.keepAudio = audio;
    p.keepVideo = video;
    if (audio) p.sampleRate = 44100;
    if (video) {
      p.width = 160;
      p.height = 120;
    }
    ASSERT_TRUE(state_->output.OpenOutputFile(out_.c_str(), input_.get(), p));
    ASSERT_TRUE(state_->output.WriteHeader());
    if (audio) {
      ASSERT_EQ(state_->audio.InitOutput(&state_->output), 0);
      ASSERT_EQ(state_->audio.InitResampler(input_.get()), 0);
    }
    if (video) {
      ASSERT_EQ(state_->video.InitOutput(&state_->output), 0);
      ASSERT_EQ(state_->video.InitFilters(input_.get(), p), 0);
      ASSERT_EQ(state_->video.AllocOutputFrame(), 0);
    }
  }

  // Every packet of the input's sound through ProcessAudioPacket.
  int FeedSound(const MCTimeRange& range, bool* done) {
    TranscodePackets packets;
    int rc = 0;
    while (rc >= 0 && !*done && input_->ReadPacket(packets.input)) {
      rc = job_.ProcessAudioPacket(*state_, input_->GetAudioStream(), packets.input, range, done);
      av_packet_unref(packets.input);
    }
    return rc;
  }

  int64_t Frames() const { return state_->video.NextTime() / state_->video.FrameTicks(); }

  static std::string dir_, tone_, clip_;
  MCMediaConvert job_;
  // Destroyed from the last: the state, then the media, then the input.
  std::unique_ptr<FFmpegFile> input_;
  std::unique_ptr<MCMedia> media_;
  std::unique_ptr<MCLegacyState> state_;
  std::string out_;
};
std::string LegacyTranscodeStepsTest::dir_, LegacyTranscodeStepsTest::tone_, LegacyTranscodeStepsTest::clip_;

TEST_F(LegacyTranscodeStepsTest, SoundPacketsOutsideTheirRangeAreLeftOut) {
  const struct {
    const char* name;
    MCTimeRange range;  // in samples of the 44100 Hz stream
    int64_t least, most;
    bool done;
  } cases[] = {
      {"whole.wav", {0, kOpenEnd}, 44100, 44100, false},
      // Packets are taken whole: a packet across a range edge is kept.
      {"second-half.wav", {22050, kOpenEnd}, 22050 - 4096, 22050 + 4096, false},
      {"first-quarter.wav", {0, 11025}, 11025 - 4096, 11025 + 4096, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(tone_, c.name, true, false);
    bool done = false;
    ASSERT_EQ(FeedSound(c.range, &done), 0);
    ASSERT_EQ(job_.ProcessAudioToEnd(*state_, input_.get(), false), 0);
    EXPECT_GE(state_->audio.EndPosition(), c.least);
    EXPECT_LE(state_->audio.EndPosition(), c.most);
    EXPECT_EQ(done, c.done);
  }
}

TEST_F(LegacyTranscodeStepsTest, TheEndOfTheSoundEmptiesTheFifoOnlyWhenDrained) {
  for (const bool drain : {false, true}) {
    SCOPED_TRACE(drain ? "drained" : "not drained");
    Open(tone_, drain ? "drained.wav" : "kept.wav", true, false);
    bool done = false;
    ASSERT_EQ(FeedSound({0, kOpenEnd}, &done), 0);
    ASSERT_EQ(job_.ProcessAudioToEnd(*state_, input_.get(), drain), 0);
    EXPECT_EQ(state_->audio.EndPosition(), 44100);
    ASSERT_TRUE(state_->output.WriteTrailer());
    ASSERT_TRUE(state_->output.CommitOutput());
    // Undrained, the last 68 samples wait in the FIFO for the next input.
    const auto facts = mctest::Probe(out_);
    EXPECT_EQ(facts.at("streams.stream.0.duration_ts"), drain ? "44100" : "44032");
  }
}

TEST_F(LegacyTranscodeStepsTest, FlushingThePictureEncodesWhatTheDecoderAndEncoderHeld) {
  Open(clip_, "flushed.mp4", false, true);
  const MCLegacyRange range{0, kOpenEnd, 0};
  bool done = false;
  {
    TranscodePackets packets;
    while (input_->ReadPacket(packets.input)) {
      ASSERT_EQ(job_.ProcessVideoPacket(*state_, packets.input, range, &done), 0);
      av_packet_unref(packets.input);
    }
  }
  const int64_t beforeFlush = Frames();
  EXPECT_LT(beforeFlush, 25) << "the decoder held nothing back, so the flush is not tested";
  ASSERT_EQ(job_.FlushVideo(*state_, input_.get(), range, false, &done), 0);
  EXPECT_EQ(Frames(), 25);
  // Drained, the encoder has handed every picture to the file.
  ASSERT_EQ(job_.FlushVideo(*state_, nullptr, range, true, &done), 0);
  EXPECT_EQ(state_->output.PacketsWritten(), 25);
  ASSERT_TRUE(state_->output.WriteTrailer());
  ASSERT_TRUE(state_->output.CommitOutput());
  EXPECT_EQ(mctest::Probe(out_).at("streams.stream.0.nb_frames"), "25");
}

TEST_F(LegacyTranscodeStepsTest, PicturesArePlacedByTheirTimeAgainstTheRange) {
  Open(clip_, "placed.mp4", false, true);
  // The first decoded picture, kept to be placed at chosen times.
  AVFrame* picture = av_frame_alloc();
  {
    TranscodePackets packets;
    bool got = false;
    while (!got && input_->ReadPacket(packets.input)) {
      ASSERT_EQ(state_->video.DecodePacket(packets.input,
                                           [&](AVFrame* f) {
                                             if (!got) av_frame_ref(picture, f);
                                             got = true;
                                             return 0;
                                           }),
                0);
      av_packet_unref(packets.input);
    }
    if (!got) {
      ASSERT_EQ(state_->video.DecodePacket(nullptr,
                                           [&](AVFrame* f) {
                                             if (!got) av_frame_ref(picture, f);
                                             got = true;
                                             return 0;
                                           }),
                0);
    }
    ASSERT_TRUE(got);
  }
  const int64_t tick = state_->video.InputStream()->time_base.den / 25;  // one picture in stream time
  const MCLegacyRange range{5 * tick, 10 * tick, 0};
  const struct {
    const char* name;
    int64_t time;  // stream time, start time included; AV_NOPTS_VALUE: none
    bool placed, done;
  } cases[] = {
      {"no time", AV_NOPTS_VALUE, false, false},
      {"before the range", 2 * tick, false, false},
      {"inside", 6 * tick, true, false},
      {"at the end", 10 * tick, false, true},
  };
  const int64_t start =
      state_->video.InputStream()->start_time == AV_NOPTS_VALUE ? 0 : state_->video.InputStream()->start_time;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    picture->best_effort_timestamp = c.time == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : c.time + start;
    const int64_t before = state_->video.NextTime();
    bool done = false;
    ASSERT_EQ(job_.FilterEncodeVideo(*state_, picture, range, &done), 0);
    EXPECT_EQ(state_->video.NextTime() > before, c.placed);
    EXPECT_EQ(done, c.done);
  }
  av_frame_free(&picture);
  state_->output.AbandonOutput();
}

}  // namespace
