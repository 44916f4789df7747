// The silence an encoder of fixed frames needs around a recording: the
// short last frame filled up, a frame in front for decoders that drop the
// first one, and frames behind that push out what the encoder holds back.
#include "audio/OutputFile.h"

#include "OutputFileParts.h"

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

// A frame of silence in the encoder's format.
AVFrame* SilentFrame(const AVCodecContext* encoder) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return nullptr;
  frame->format = encoder->sample_fmt;
  frame->sample_rate = encoder->sample_rate;
  frame->nb_samples = encoder->frame_size;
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
