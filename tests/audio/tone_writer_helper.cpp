/*
 * Makes a sine in 10 ms blocks of 16-bit stereo, passes them through a FIFO that converts to the
 * encoder's format, and encodes each full frame as it becomes available. The file must already be
 * open, because its encoder sets the FIFO's output format.
 */
#include "tone_writer_helper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/AudioMixer.h"
#include "base/CodePage.h"

namespace audio_test {

void WriteTone(COutputFile& file, double seconds, double frequency, double level, bool toTheLastSample,
               int framesPerHandOn) {
  AVCodecContext* e = file.Encoder();
  ASSERT_NE(e, nullptr);
  CAudioFifo fifo;
  ASSERT_EQ(fifo.Init(48000, 2, e->sample_fmt, e->sample_rate, e->ch_layout.nb_channels), 0);
  const int total = static_cast<int>(seconds * 48000);
  std::vector<int16_t> block(960);
  int frames = 0;
  // Frees the frame even when it is refused, and hands on at every framesPerHandOn-th one, which
  // must not be 0.
  auto encode = [&](AVFrame* f) {
    const int rc = file.EncodeFrame(f, ++frames % framesPerHandOn == 0);
    av_frame_free(&f);
    return rc;
  };
  for (int at = 0; at < total; at += 480) {
    for (int i = 0; i < 480; ++i)
      block[2 * i] = block[2 * i + 1] =
          static_cast<int16_t>(std::lround(level * std::sin(2 * M_PI * frequency * (at + i) / 48000.0)));
    ASSERT_EQ(fifo.Write(block.data(), 480), 480);
    while (AVFrame* f = fifo.Read(file.FrameSize())) {
      const int rc = encode(f);
      ASSERT_EQ(rc, 0) << WideToUtf8(file.GetLastText());
    }
  }
  if (toTheLastSample) {
    if (AVFrame* f = fifo.Read(fifo.Size())) {
      const int rc = encode(f);
      ASSERT_EQ(rc, 0) << WideToUtf8(file.GetLastText());
    }
  }
  // Hands on the frames left since the last full group.
  ASSERT_EQ(file.HandToFile(), 0) << WideToUtf8(file.GetLastText());
}

}  // namespace audio_test
