/*
 * Builds and recycles audio packets: sample storage is drawn from a shared buffer pool and handed
 * back when a packet is destroyed or overwritten.
 */
#include "audio/AudioPacket.h"
#include "audio/SampleBufferPool.h"

#include <cstddef>
#include <utility>

int PacketMilliseconds(int frames, int rate) {
  if (rate <= 0) return 0;
  // Truncated to whole milliseconds: 220 frames at 22050 Hz last about 9.98 ms and give 9.
  return static_cast<int>(static_cast<float>(frames) * 1000.0f / static_cast<float>(rate));
}

CAudioPacket::CAudioPacket(std::vector<int16_t>&& samples_, int32_t ms_, int32_t frames_, int32_t channels_,
                           int32_t rate_, int32_t tag_)
    : samples(std::move(samples_)), ms(ms_), frames(frames_), channels(channels_), rate(rate_), tag(tag_) {}

// Makes a silent packet; a frame or channel count of zero or less gives it no samples.
CAudioPacket::CAudioPacket(int32_t frames_, int32_t channels_, int32_t rate_, int32_t ms_, int32_t tag_)
    : samples(AcquireSilentBuffer(static_cast<std::size_t>(frames_ > 0 && channels_ > 0 ? frames_ * channels_ : 0))),
      ms(ms_),
      frames(frames_),
      channels(channels_),
      rate(rate_),
      tag(tag_) {}

CAudioPacket& CAudioPacket::operator=(CAudioPacket&& other) noexcept {
  if (this == &other) return *this;
  // The old samples go to the pool before the move replaces them; without the self-check above, a
  // packet would recycle its own audio.
  RecycleSampleBuffer(samples);
  samples = std::move(other.samples);
  ms = other.ms;
  frames = other.frames;
  channels = other.channels;
  rate = other.rate;
  tag = other.tag;
  standIn = other.standIn;
  madeUp = other.madeUp;
  speakers = other.speakers;
  return *this;
}

CAudioPacket::~CAudioPacket() { RecycleSampleBuffer(samples); }
