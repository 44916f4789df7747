#pragma once
// Time helpers shared by the file-by-file transcoder's steps.

#include <cstdint>
#include <limits>

#include "mediaconvert/MCFFmpeg.h"
#include "z_tolvane/TranslateAudio.h"
#include "z_tolvane/TranslateVideo.h"

namespace mclegacy {

// A range end that means the end of the file.
constexpr int64_t kOpenEnd = std::numeric_limits<int64_t>::max();

inline int64_t StartOf(const AVStream* s) { return s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time; }

inline int64_t Rescale(int64_t t, AVRational from, AVRational to) {
  return t == kOpenEnd ? kOpenEnd : av_rescale_q(t, from, to);
}

// Audio samples of the encoder's rate for a picture time.
inline int64_t SamplesAt(const TranslateVideo& video, const TranslateAudio& audio, int64_t videoTime) {
  return av_rescale_q(videoTime, video.TimeBase(), AVRational{1, audio.SampleRate()});
}

// Sends the end of stream to a decoder through `decode`, which passes on
// what it still holds, and makes the decoder usable again.
template <class Decode>
int DrainDecoder(AVCodecContext* decoder, Decode decode) {
  if (decoder == nullptr) return 0;
  int rc = decode(nullptr);
  avcodec_flush_buffers(decoder);
  return rc;
}

}  // namespace mclegacy
