/*
 * Converts interleaved 16-bit samples to packed or planar 16-bit or float in one pass, applying
 * the gain on the way. DirectConvertS16 picks the sample type and Write the plane layout;
 * CAudioFifo::Write therefore passes the volume on instead of scaling beforehand.
 */
#include "DirectConvert.h"

#include "audio/AudioMixer.h"

namespace {

// ScaleVolumeS16 for one sample, in a form the compiler can keep in a loop.
inline int16_t Gain(int16_t x, int volume) {
  // The volume counts in 1/256 and halves round up: 3 at volume 128 gives 512 >> 8 = 2. Must stay
  // equal to ScaleVolumeS16, or the two paths of the FIFO would differ in level.
  const int v = (volume * x + 128) >> 8;
  return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// The resampler's 16-bit to float conversion: x / 32768, exact.
inline float ToFloat(int16_t x) { return static_cast<float>(x) * (1.0f / 32768.0f); }

template <typename T, typename Convert>
void Write(const int16_t* in, int frames, int channels, int volume, bool planar, uint8_t* const* out, Convert convert) {
  const bool unity = volume == kUnityVolume;
  if (!planar) {
    T* to = reinterpret_cast<T*>(out[0]);
    const int count = frames * channels;
    if (unity)
      for (int i = 0; i < count; ++i) to[i] = convert(in[i]);
    else
      for (int i = 0; i < count; ++i) to[i] = convert(Gain(in[i], volume));
    return;
  }
  for (int c = 0; c < channels; ++c) {
    T* to = reinterpret_cast<T*>(out[c]);
    // Plane c takes every channels-th sample from offset c: in stereo, plane 1 gets in[1], in[3],
    // in[5].
    const int16_t* from = in + c;
    if (unity)
      for (int i = 0; i < frames; ++i) to[i] = convert(from[i * channels]);
    else
      for (int i = 0; i < frames; ++i) to[i] = convert(Gain(from[i * channels], volume));
  }
}

}  // namespace

bool CanConvertDirectly(AVSampleFormat target) {
  const AVSampleFormat packed = av_get_packed_sample_fmt(target);
  return packed == AV_SAMPLE_FMT_S16 || packed == AV_SAMPLE_FMT_FLT;
}

void DirectConvertS16(const int16_t* in, int frames, int channels, int volume, AVSampleFormat target,
                      uint8_t* const* out) {
  const bool planar = av_sample_fmt_is_planar(target);
  // Whatever is not float is written as 16-bit, so the target must have passed CanConvertDirectly.
  if (av_get_packed_sample_fmt(target) == AV_SAMPLE_FMT_FLT)
    Write<float>(in, frames, channels, volume, planar, out, ToFloat);
  else Write<int16_t>(in, frames, channels, volume, planar, out, [](int16_t x) { return x; });
}
