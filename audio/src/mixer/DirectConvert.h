// The conversion a source's FIFO needs most often, done without the
// resampler: 16-bit interleaved samples through the gain into the encoder's
// sample format, at the same rate and in the same channel layout. The
// resampler's general path costs several times as much per sample for
// this plain copy; the values written are exactly the resampler's.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/samplefmt.h>
}

// Formats DirectConvertS16 writes: 16-bit and float, packed or planar.
bool CanConvertDirectly(AVSampleFormat target);

// `frames` frames of `channels` interleaved samples, each through the gain
// (ScaleVolumeS16's, none at kUnityVolume), into `out`: one plane per
// channel for a planar `target`, else one.
void DirectConvertS16(const int16_t* in, int frames, int channels, int volume, AVSampleFormat target,
                      uint8_t* const* out);
