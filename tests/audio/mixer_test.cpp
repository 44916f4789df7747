/*
 * Checks the sample arithmetic between captured 16-bit blocks and encoder frames: the gain, the
 * FIFO that converts and regroups samples, and the mixer that draws frames from two FIFOs.
 * Synthetic blocks go into CAudioFifo, come back as AVFrames of a chosen length, and are judged by
 * count, tone amplitude or exact bytes. Where bytes are compared, FFmpeg's resampler or its amix
 * filter, run on the same input, supplies the expected ones. Random input comes from fixed seeds,
 * so a failing comparison repeats. The tests free the frames they are handed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio/AudioMixer.h"
#include "support/audio/decoded_file_helper.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

// Interleaved 16-bit sine of `frames` frames.
std::vector<int16_t> Sine(int frames, int channels, int rate, double freq, double amp, long long start = 0) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    // start counts the frames already produced, so a caller that adds up its block lengths gets
    // one unbroken sine instead of a phase jump at a block's edge. amp is a share of full scale
    // and must not exceed 1, or the value leaves the 16-bit range; 0.5 peaks at about 16384.
    const auto v =
        static_cast<int16_t>(std::lround(amp * 32767 * std::sin(2 * M_PI * freq * double(start + i) / rate)));
    for (int c = 0; c < channels; ++c) out[static_cast<size_t>(i) * channels + c] = v;
  }
  return out;
}

// Channel 0 of an S16 (interleaved) frame.
std::vector<short> FirstChannel(const AVFrame* f) {
  std::vector<short> out;
  const auto* s = reinterpret_cast<const int16_t*>(f->data[0]);
  for (int i = 0; i < f->nb_samples; ++i) out.push_back(s[i * f->ch_layout.nb_channels]);
  return out;
}

TEST(MixerVolume, GainTable) {
  struct Case {
    int volume;
    int16_t in;
    int16_t out;
  };
  // Volume counts in 256ths, so 256 is unity. The rows pin truncation toward zero and both limits:
  // 32767 * 255 / 256 is 32639.004 and gives 32639, -3 * 128 / 256 is -1.5 and gives -1, where an
  // arithmetic right shift would give -2, and 20000 doubled is held at 32767.
  const Case cases[] = {
      {255, 32767, 32639}, {512, 20000, 32767}, {512, -20000, -32768}, {0, 12345, 0}, {256, -7, -7}, {128, -3, -1},
  };
  for (const Case& c : cases) {
    int16_t s = c.in;
    ScaleVolumeS16(&s, 1, c.volume);
    EXPECT_EQ(s, c.out) << c.volume << " " << c.in;
  }
  // The results are FFmpeg's AVSampleFormat numbers: 1 is packed S16, 8 is planar float, and -1 is
  // AV_SAMPLE_FMT_NONE, since FFmpeg has no 24-bit sample format.
  EXPECT_EQ(SampleFormatFromBits(16, false), 1);
  EXPECT_EQ(SampleFormatFromBits(32, true), 8);
  EXPECT_EQ(SampleFormatFromBits(24, false), -1);
}

// 48000 Hz source into a 44100 Hz encoder with frames of 1152: every frame
// is whole, and what goes in comes out (less the resampler's short delay).
TEST(AudioFifo, ResamplesIntoExactFramesWithoutLoss) {
  CAudioFifo fifo;
  ASSERT_EQ(fifo.Init(48000, 2, AV_SAMPLE_FMT_FLTP, 44100, 2), 0);
  long long written = 0;
  int frames = 0;
  long long out = 0;
  for (int packet = 0; packet < 300; ++packet) {  // 3 s in 10 ms blocks
    const auto block = Sine(480, 2, 48000, 1000, 0.5, written);
    ASSERT_EQ(fifo.Write(block.data(), 480), 480);
    written += 480;
    // 480 frames in make about 441 out, so a frame of 1152 is ready after roughly every third
    // write; until then Read gives null and the loop ends.
    while (AVFrame* f = fifo.Read(1152)) {
      ASSERT_EQ(f->nb_samples, 1152);
      ASSERT_EQ(f->format, AV_SAMPLE_FMT_FLTP);
      ASSERT_EQ(f->sample_rate, 44100);
      // No unfilled tail: the last sample is still part of the sine.
      const float* left = reinterpret_cast<const float*>(f->data[0]);
      // Two neighbours are added because one sample alone may sit on a zero crossing. At 1000 Hz
      // they are 0.142 radians apart, so at amplitude 0.5 the pair sums to at least about 0.07,
      // while an unfilled tail would give 0.
      if (frames > 0) {
        EXPECT_GT(std::fabs(left[1151]) + std::fabs(left[1150]), 0.01f);
      }
      ++frames;
      out += f->nb_samples;
      av_frame_free(&f);
    }
  }
  // 144000 frames in are worth 132300 out. Whole frames can carry at most 114 * 1152 = 131328 of
  // them, so the remainder still queued has to be added before looking for a loss.
  const long long expected = written * 44100 / 48000;
  EXPECT_LE(out, expected);
  EXPECT_GT(out + fifo.Size(), expected - 100);  // at most the resampler's delay is held back
  EXPECT_LT(fifo.Size(), 1152);
  EXPECT_FALSE(fifo.HasEnough(1152));
}

TEST(AudioFifo, VolumeAppliesToWhatIsWrittenAfterIt) {
  CAudioFifo fifo;
  ASSERT_EQ(fifo.Init(44100, 1, AV_SAMPLE_FMT_S16, 44100, 1), 0);
  const auto block = Sine(4410, 1, 44100, 441, 0.5);
  // The gain acts as samples are written, so it must be set before Write. 128 halves the 0.5 sine
  // to 0.25 of full scale, about 8192.
  fifo.SetVolume(128);
  fifo.Write(block.data(), 4410);
  AVFrame* f = fifo.Read(4000);
  ASSERT_NE(f, nullptr);
  EXPECT_NEAR(audio_test::ToneAmplitude(FirstChannel(f), 44100, 441), 0.25 * 32767, 400);
  av_frame_free(&f);
  CAudioFifo other;
  other.CopyVolume(fifo);
  EXPECT_EQ(other.GetVolume(), 128);
  EXPECT_EQ(CAudioFifo().GetVolume(), 256);
}

TEST(AudioFifo, UnusableFormatIsRefused) {
  CAudioFifo fifo;
  // A rate of 0 makes Init fail. The object can still be called afterwards: Write answers with a
  // negative value and Read with null.
  EXPECT_LT(fifo.Init(0, 2, AV_SAMPLE_FMT_S16, 44100, 2), 0);
  const auto block = Sine(100, 2, 44100, 1000, 0.5);
  EXPECT_LT(fifo.Write(block.data(), 100), 0);
  EXPECT_EQ(fifo.Read(10), nullptr);
}

// What FFmpeg's resampler makes of 16-bit interleaved samples that went
// through the gain first, at the same rate and layout: the FIFO's values
// before it converted such sources itself.
std::vector<uint8_t> ResamplerReference(const std::vector<int16_t>& in, int channels, int volume,
                                        AVSampleFormat target) {
  std::vector<int16_t> scaled = in;
  ScaleVolumeS16(scaled.data(), scaled.size(), volume);
  const int frames = static_cast<int>(in.size()) / channels;
  AVChannelLayout layout{};
  av_channel_layout_default(&layout, channels);
  SwrContext* swr = nullptr;
  std::vector<uint8_t> out;
  if (swr_alloc_set_opts2(&swr, &layout, target, 44100, &layout, AV_SAMPLE_FMT_S16, 44100, 0, nullptr) < 0 ||
      swr_init(swr) < 0) {
    swr_free(&swr);
    return out;
  }
  const bool planar = av_sample_fmt_is_planar(target);
  // The planes lie back to back in one buffer. For 1500 stereo frames, planar float makes two
  // planes of 6000 bytes, and packed S16 makes one plane of 1500 * 2 * 2 = 6000.
  const size_t planeBytes = size_t(frames) * av_get_bytes_per_sample(target) * (planar ? 1 : channels);
  out.resize(planeBytes * (planar ? channels : 1));
  std::vector<uint8_t*> planes;
  for (int p = 0; p < (planar ? channels : 1); ++p) planes.push_back(out.data() + p * planeBytes);
  const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(scaled.data())};
  // At equal rates the resampler holds nothing back, so a single call must return all the frames.
  // Any other count empties the result, which the caller's assertion then reports.
  if (swr_convert(swr, planes.data(), frames, source, frames) != frames) out.clear();
  swr_free(&swr);
  return out;
}

// A source already in the encoder's rate and layout is converted without
// the resampler: every format, channel count and gain gives exactly the
// resampler's values, the extremes and the saturated samples included.
TEST(AudioFifo, SameRateSourcesKeepTheResamplersValues) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  for (const AVSampleFormat format : {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P})
    for (const int channels : {1, 2, 6})
      for (const int volume : {256, 255, 512, 0}) {
        SCOPED_TRACE(std::string(av_get_sample_fmt_name(format)) + " channels " + std::to_string(channels) +
                     " volume " + std::to_string(volume));
        const int frames = 1500;
        std::vector<int16_t> in(size_t(frames) * channels);
        for (size_t i = 0; i < in.size(); ++i)
          in[i] = static_cast<int16_t>(i < 4 ? (i % 2 ? 32767 : -32768) : sample(random));
        const std::vector<uint8_t> expected = ResamplerReference(in, channels, volume, format);
        ASSERT_FALSE(expected.empty());

        CAudioFifo fifo;
        ASSERT_EQ(fifo.Init(44100, channels, format, 44100, channels), 0);
        fifo.SetVolume(volume);
        // Blocks of the capture's 10 ms, and a rest.
        for (int at = 0; at < frames; at += 441) {
          // 1500 frames go in as three blocks of 441 and one of 177, so the conversion also has to
          // append correctly behind samples already queued.
          const int count = std::min(441, frames - at);
          ASSERT_EQ(fifo.Write(in.data() + size_t(at) * channels, count), count);
        }
        // Reading all 1500 at once joins the separate writes into one frame, so a plane can be
        // compared whole. The FIFO must be empty afterwards, because nothing is delayed without a
        // resampler.
        AVFrame* f = fifo.Read(frames);
        ASSERT_NE(f, nullptr);
        const bool planar = av_sample_fmt_is_planar(format);
        const size_t planeBytes = expected.size() / (planar ? channels : 1);
        for (int p = 0; p < (planar ? channels : 1); ++p)
          EXPECT_EQ(std::memcmp(f->extended_data[p], expected.data() + p * planeBytes, planeBytes), 0) << "plane " << p;
        av_frame_free(&f);
        EXPECT_EQ(fifo.Size(), 0);
      }
}

// The FIFOs take different input, 48000 Hz mono and 44100 Hz stereo, but put out the same rate,
// layout and format, so that their frames can be mixed. The pointers are kept because the tests
// write into the same FIFOs the mixer reads: input 0 is the microphone, input 1 the system sound.
class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mic = new CAudioFifo;
    sys = new CAudioFifo;
    ASSERT_EQ(mic->Init(48000, 1, AV_SAMPLE_FMT_S16, 44100, 2), 0);
    ASSERT_EQ(sys->Init(44100, 2, AV_SAMPLE_FMT_S16, 44100, 2), 0);
    mixer.AddInput(0, mic);
    mixer.AddInput(1, sys);
    mixer.SetMode(CAudioMixer::kBoth);
  }
  CAudioMixer mixer;
  CAudioFifo* mic = nullptr;
  CAudioFifo* sys = nullptr;
};

TEST_F(MixerTest, BothModeWaitsForBothSourcesAndTakesNothingMeanwhile) {
  const auto block = Sine(4800, 1, 48000, 500, 0.5);
  mic->Write(block.data(), 4800);
  const int before = mic->Size();
  // 4800 microphone frames became about 4410, well over 1152, so only the empty system FIFO holds
  // the mix back. Starting error at 1 proves that the mixer sets it: null with 0 means wait, not
  // failure. Samples taken from one source meanwhile would shift it against the other.
  int error = 1;
  EXPECT_EQ(mixer.ReadMixedFrame(1152, 0, &error), nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(mic->Size(), before);
  EXPECT_FALSE(mixer.HasEnoughAll(1152));
}

TEST_F(MixerTest, BothModeMixesEachSourceAtItsVolume) {
  mic->SetVolume(256);
  sys->SetVolume(128);
  std::vector<short> mixed;
  long long micAt = 0, sysAt = 0;
  // Each pass writes the same 10 ms to both sources, 480 frames at 48000 Hz and 441 at 44100 Hz.
  // Each sine needs its own position, since the two advance at different rates.
  for (int block = 0; block < 100; ++block) {
    const auto m = Sine(480, 1, 48000, 500, 0.4, micAt);
    const auto s = Sine(441, 2, 44100, 2000, 0.4, sysAt);
    micAt += 480;
    sysAt += 441;
    mic->Write(m.data(), 480);
    sys->Write(s.data(), 441);
    int error = 0;
    while (AVFrame* f = mixer.ReadMixedFrame(1152, 7, &error)) {
      EXPECT_EQ(f->nb_samples, 1152);
      EXPECT_EQ(f->pts, 7);
      const auto ch = FirstChannel(f);
      mixed.insert(mixed.end(), ch.begin(), ch.end());
      av_frame_free(&f);
    }
    ASSERT_EQ(error, 0) << mixer.LastError();
  }
  ASSERT_GT(mixed.size(), 30000u);
  // The ratio is compared, not the levels, because any scaling the mixer applies to both sources
  // alike cancels out. The microphone arrives at 0.4 * 0.707 = 0.283 and the system sound at 0.4 *
  // 0.5 = 0.2, which makes 0.707.
  const double micTone = audio_test::ToneAmplitude(mixed, 44100, 500);
  const double sysTone = audio_test::ToneAmplitude(mixed, 44100, 2000);
  EXPECT_GT(micTone, 1000);
  // The mono microphone reaches each stereo channel at -3 dB (the
  // resampler's centre-to-sides rule), the system sound at half volume.
  EXPECT_NEAR(sysTone / micTone, 0.5 / M_SQRT1_2, 0.06);
}

TEST_F(MixerTest, SingleModesReadOnlyTheirSource) {
  const auto m = Sine(4800, 1, 48000, 500, 0.4);
  mic->Write(m.data(), 4800);
  // The system FIFO is empty, so a frame here could only have come from the wrong source.
  mixer.SetMode(CAudioMixer::kSystemSound);
  EXPECT_EQ(mixer.ReadMixedFrame(1024, 0), nullptr);
  mixer.SetMode(CAudioMixer::kMicrophone);
  AVFrame* f = mixer.ReadMixedFrame(1024, 42);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->pts, 42);
  av_frame_free(&f);
  // Over 3000 microphone samples are still queued, so the null comes from the unknown mode and not
  // from a lack of data.
  mixer.SetMode(9);
  EXPECT_EQ(mixer.ReadMixedFrame(1024, 0), nullptr);
}

TEST(Mixer, BothModeWithAMissingSourceGivesNothing) {
  CAudioMixer mixer;
  auto* sys = new CAudioFifo;
  ASSERT_EQ(sys->Init(44100, 2, AV_SAMPLE_FMT_S16, 44100, 2), 0);
  mixer.AddInput(1, sys);
  mixer.SetMode(CAudioMixer::kBoth);
  const auto s = Sine(4410, 2, 44100, 1000, 0.4);
  // 4410 frames are more than the 1024 asked for, so the null below is due to the absent input 0
  // alone.
  sys->Write(s.data(), 4410);
  EXPECT_EQ(mixer.ReadMixedFrame(1024, 0), nullptr);
  EXPECT_EQ(mixer.GetInput(0), nullptr);
}

// FFmpeg's own two-input mix filter, as the reference the recorder's mix
// must equal sample for sample.
class ReferenceMix {
 public:
  // Links two abuffer sources through amix to one sink. Each step runs only if ok_ still holds, so
  // the first failure skips the rest and stays visible in ok(). The time base is one sample, which
  // is why the frames' pts count samples.
  ReferenceMix(AVSampleFormat format, int rate, int channels) {
    graph_ = avfilter_graph_alloc();
    char layout[64] = {0};
    AVChannelLayout l{};
    av_channel_layout_default(&l, channels);
    av_channel_layout_describe(&l, layout, sizeof layout);
    char args[256];
    std::snprintf(args, sizeof args, "time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s", rate, rate,
                  av_get_sample_fmt_name(format), layout);
    const AVFilter* abuffer = avfilter_get_by_name("abuffer");
    ok_ =
        graph_ && avfilter_graph_create_filter(&in0_, abuffer, "in0", args, nullptr, graph_) >= 0 &&
        avfilter_graph_create_filter(&in1_, abuffer, "in1", args, nullptr, graph_) >= 0 &&
        avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph_) >= 0;
    // Pins the sink to the input's sample format before the graph is configured, which is when
    // formats are negotiated. Otherwise the output could settle on another format and a byte
    // comparison would mean nothing.
    const int formats[] = {format};
    ok_ = ok_ && av_opt_set_bin(sink_, "sample_fmts", reinterpret_cast<const uint8_t*>(formats), sizeof formats,
                                AV_OPT_SEARCH_CHILDREN) >= 0;
    AVFilterContext* mix = nullptr;
    ok_ = ok_ &&
          avfilter_graph_create_filter(&mix, avfilter_get_by_name("amix"), "mix", "inputs=2", nullptr, graph_) >= 0 &&
          avfilter_link(in0_, 0, mix, 0) >= 0 && avfilter_link(in1_, 0, mix, 1) >= 0 &&
          avfilter_link(mix, 0, sink_, 0) >= 0 && avfilter_graph_config(graph_, nullptr) >= 0;
  }
  // Freeing the graph also frees the filter contexts in it, so in0_, in1_ and sink_ need no
  // release of their own.
  ~ReferenceMix() { avfilter_graph_free(&graph_); }
  bool ok() const { return ok_; }
  // Pushes one frame to each input; returns the frames of n samples ready.
  std::vector<AVFrame*> Add(const AVFrame* a, const AVFrame* b, int n) {
    std::vector<AVFrame*> out;
    // av_buffersrc_add_frame takes over the reference it is given, so clones are pushed and the
    // caller keeps a and b. The clones share their sample buffers with the originals.
    AVFrame* ca = av_frame_clone(a);
    AVFrame* cb = av_frame_clone(b);
    ok_ = ok_ && av_buffersrc_add_frame(in0_, ca) >= 0 && av_buffersrc_add_frame(in1_, cb) >= 0;
    av_frame_free(&ca);
    av_frame_free(&cb);
    // Runs until the sink has no further n samples to give. The frame allocated for that last
    // attempt is freed here; the collected ones belong to the caller.
    for (;;) {
      AVFrame* f = av_frame_alloc();
      if (av_buffersink_get_samples(sink_, f, n) < 0) {
        av_frame_free(&f);
        return out;
      }
      out.push_back(f);
    }
  }

 private:
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext *in0_ = nullptr, *in1_ = nullptr, *sink_ = nullptr;
  bool ok_ = false;
};

AVFrame* RandomFrame(AVSampleFormat format, int channels, int n, int64_t pts, std::mt19937& random) {
  AVFrame* f = av_frame_alloc();
  f->format = format;
  f->nb_samples = n;
  f->sample_rate = 44100;
  f->pts = pts;
  av_channel_layout_default(&f->ch_layout, channels);
  // The buffer is sized from format, nb_samples and ch_layout, so these must be set first.
  av_frame_get_buffer(f, 0);
  const bool planar = av_sample_fmt_is_planar(format);
  const int planes = planar ? channels : 1;
  const int count = n * (planar ? 1 : channels);
  std::uniform_int_distribution<int> sample(-32768, 32767);
  for (int p = 0; p < planes; ++p)
    for (int i = 0; i < count; ++i) {
      // Full-scale values, and the extremes, where rounding and range
      // show first.
      const int v = i < 4 ? (i % 2 ? 32767 : -32768) : sample(random);
      // Reducing to the packed form lets two cases serve four formats, since the planar ones
      // differ only in planes and count. Dividing by 32768 maps -32768 to exactly -1.0.
      switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(f->extended_data[p])[i] = int16_t(v); break;
        case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(f->extended_data[p])[i] = v / 32768.0f; break;
        default: break;
      }
    }
  return f;
}

// The mix of both sources equals FFmpeg's mix filter bit for bit in each
// format the recorder's encoders take: 16-bit integers (WAV, FLAC, MP2,
// AMR), planar float (MP3, AAC, Vorbis, AC3, WMA), and the packed float and
// planar 16-bit forms.
TEST(Mixer, BothSourcesMixExactlyAsFFmpegsMixFilter) {
  for (const AVSampleFormat format : {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16P}) {
    SCOPED_TRACE(av_get_sample_fmt_name(format));
    ReferenceMix reference(format, 44100, 2);
    ASSERT_TRUE(reference.ok());
    CAudioMixer mixer;
    std::mt19937 random(7);
    const int n = 1152;
    const int bytes = av_get_bytes_per_sample(format);
    size_t compared = 0;
    for (int k = 0; k < 20; ++k) {
      AVFrame* a = RandomFrame(format, 2, n, int64_t(k) * n, random);
      AVFrame* b = RandomFrame(format, 2, n, int64_t(k) * n, random);
      // The reference must run first: MixInto leaves its result in a, whose samples the
      // reference's clones share. With pts rising by n, the twenty pairs form one continuous
      // stream through the same graph and mixer.
      std::vector<AVFrame*> expected = reference.Add(a, b, n);
      ASSERT_EQ(mixer.MixInto(a, b), 0) << mixer.LastError();
      ASSERT_EQ(expected.size(), 1u);
      const int planes = av_sample_fmt_is_planar(format) ? 2 : 1;
      // Stereo S16 is one plane of 1152 * 2 * 2 = 4608 bytes; planar float is two planes of 1152 *
      // 4 = 4608 each.
      const size_t size = size_t(n) * bytes * (planes == 1 ? 2 : 1);
      for (int p = 0; p < planes; ++p)
        EXPECT_EQ(std::memcmp(a->extended_data[p], expected[0]->extended_data[p], size), 0)
            << "frame " << k << " plane " << p;
      compared += size * planes;
      for (AVFrame* f : expected) av_frame_free(&f);
      av_frame_free(&a);
      av_frame_free(&b);
    }
    EXPECT_EQ(compared, size_t(20) * n * 2 * bytes);
  }
}

TEST(Mixer, FramesOfDifferentShapesAreRefused) {
  std::mt19937 random(1);
  AVFrame* a = RandomFrame(AV_SAMPLE_FMT_S16, 2, 100, 0, random);
  // One frame shorter than a, so mixing over a's length would read past its samples. The refusal
  // must be a negative result with a message that names MixInto.
  AVFrame* b = RandomFrame(AV_SAMPLE_FMT_S16, 2, 99, 0, random);
  CAudioMixer mixer;
  EXPECT_LT(mixer.MixInto(a, b), 0);
  EXPECT_NE(mixer.LastError().find("MixInto"), std::string::npos);
  av_frame_free(&a);
  av_frame_free(&b);
}

}  // namespace
