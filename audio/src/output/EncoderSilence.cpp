// The silence an encoder of fixed frames needs around a recording: the
// short last frame filled up, a frame in front for decoders that drop the
// first one, and frames behind that push out what the encoder holds back.
#include "audio/OutputFile.h"

#include "OutputFileParts.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

namespace output_file {

AVFrame* PaddedToFrameSize(const AVCodecContext* encoder, const AVFrame* frame) {
  const int caps = encoder->codec ? encoder->codec->capabilities : 0;
  if (encoder->frame_size <= 0 || frame->nb_samples >= encoder->frame_size ||
      (caps & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)))
    return nullptr;
  AVFrame* padded = av_frame_alloc();
  if (!padded) return nullptr;
  padded->format = frame->format;
  padded->sample_rate = frame->sample_rate;
  padded->nb_samples = encoder->frame_size;
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const int channels = frame->ch_layout.nb_channels;
  if (av_channel_layout_copy(&padded->ch_layout, &frame->ch_layout) < 0 || av_frame_get_buffer(padded, 0) < 0 ||
      av_samples_copy(padded->extended_data, frame->extended_data, 0, 0, frame->nb_samples, channels, format) < 0 ||
      av_samples_set_silence(padded->extended_data, frame->nb_samples, encoder->frame_size - frame->nb_samples,
                             channels, format) < 0)
    av_frame_free(&padded);
  return padded;
}

}  // namespace output_file

namespace {

// The fewest MPEG audio frames checkers take for a file of MPEG audio
// (mp3val refuses fewer as "Too few MPEG frames"): the frames of silence
// the start's repair adds to a recording killed that young make up as many.
constexpr int kFewestMpegFrames = 10;
// The shortest part of a split recording: a stop a moment after a part's
// boundary leaves a last part of a frame or two, which players list as
// 00:00:00 and checkers refuse.
constexpr double kShortestSplitPartSeconds = 0.3;

bool IsMpegAudio(AVCodecID id) { return id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP1; }

// `frame` filled up with silence to `samples` (its own length or more).
AVFrame* SilenceFilled(const AVFrame* frame, int samples) {
  AVFrame* filled = av_frame_alloc();
  if (!filled) return nullptr;
  filled->format = frame->format;
  filled->sample_rate = frame->sample_rate;
  filled->nb_samples = samples;
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const int channels = frame->ch_layout.nb_channels;
  if (av_channel_layout_copy(&filled->ch_layout, &frame->ch_layout) < 0 || av_frame_get_buffer(filled, 0) < 0 ||
      av_samples_copy(filled->extended_data, frame->extended_data, 0, 0, frame->nb_samples, channels, format) < 0 ||
      av_samples_set_silence(filled->extended_data, frame->nb_samples, samples - frame->nb_samples, channels, format) <
          0)
    av_frame_free(&filled);
  return filled;
}

// A frame of silence in the encoder's format, of its frame size (or of
// `samples` for an encoder of any size).
AVFrame* SilentFrame(const AVCodecContext* encoder, int samples = 0) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return nullptr;
  frame->format = encoder->sample_fmt;
  frame->sample_rate = encoder->sample_rate;
  frame->nb_samples = encoder->frame_size > 0 ? encoder->frame_size : samples;
  if (av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0 ||
      av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, frame->ch_layout.nb_channels,
                             encoder->sample_fmt) < 0)
    av_frame_free(&frame);
  return frame;
}

}  // namespace

// WMA decoders take the first frame of a stream for the codec's delay and
// play nothing of it, but FFmpeg's encoder puts no delay of its own in
// front: the first 46 ms of every recording would be lost. A frame of
// silence in front is what they drop instead.
int COutputFile::PrimeDecoderDelay() {
  const AVCodecID id = encoder_->codec_id;
  if ((id != AV_CODEC_ID_WMAV1 && id != AV_CODEC_ID_WMAV2) || encoder_->frame_size <= 0) return 0;
  while (nextPts_ < encoder_->initial_padding) {
    AVFrame* silence = SilentFrame(encoder_);
    if (!silence) return AVERROR(ENOMEM);
    const int rc = Encode(silence, silence);
    if (rc != 0) return rc;
  }
  primedSamples_ = nextPts_;
  return 0;
}

// An encoder of fixed frames that holds audio back (its initial padding)
// and cannot be drained (mp2, wma) has the recording's last samples still
// inside it at the end: frames of silence push them out into the file.
int COutputFile::PushOutHeldBack() {
  const int caps = encoder_->codec ? encoder_->codec->capabilities : 0;
  if ((caps & AV_CODEC_CAP_DELAY) || encoder_->frame_size <= 0 || encoder_->initial_padding <= 0) return 0;
  while (nextPts_ < primedSamples_ + audioSamples_ + encoder_->initial_padding) {
    AVFrame* silence = SilentFrame(encoder_);
    if (!silence) return AVERROR(ENOMEM);
    const int rc = Encode(silence, silence);
    if (rc != 0) return rc;
  }
  return 0;
}

int64_t COutputFile::ShortestSplitPart() const {
  if (!settings_.output_open_split || !encoder_) return 0;
  int64_t samples = static_cast<int64_t>(kShortestSplitPartSeconds * encoder_->sample_rate);
  if (IsMpegAudio(encoder_->codec_id) && encoder_->frame_size > 0)
    samples = std::max<int64_t>(samples, int64_t{kFewestMpegFrames} * encoder_->frame_size);
  return samples;
}

AVFrame* COutputFile::FilledUpForShortPart(const AVFrame* frame) const {
  // Only a short frame (the one a stop hands on last) of an encoder of
  // fixed frames in a part still short of its shortest: whole, more
  // silence can follow it.
  if (encoder_->frame_size <= 0 || frame->nb_samples >= encoder_->frame_size ||
      nextPts_ - primedSamples_ + frame->nb_samples >= ShortestSplitPart())
    return nullptr;
  return SilenceFilled(frame, encoder_->frame_size);
}

// A split's part that the stop left shorter than checkers take (a stop a
// moment after the part's boundary) gets silence up to the shortest part,
// as the start's repair gives a recording killed that young.
int COutputFile::FillUpShortPart() {
  const int64_t shortest = ShortestSplitPart();
  while (nextPts_ - primedSamples_ < shortest) {
    const int64_t missing = shortest - (nextPts_ - primedSamples_);
    AVFrame* silence = SilentFrame(encoder_, static_cast<int>(std::min<int64_t>(missing, 4096)));
    if (!silence) return AVERROR(ENOMEM);
    audioSamples_ += silence->nb_samples;
    const int rc = Encode(silence, silence, false);
    if (rc != 0) return rc;
  }
  return 0;
}
