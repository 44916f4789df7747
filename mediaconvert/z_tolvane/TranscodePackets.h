#pragma once
// The packet the file-by-file transcoder reads into, owned for one read
// loop. The decoders' frames and the encoders' packets stay with the
// translators that fill them.

#include "mediaconvert/MCFFmpeg.h"

struct TranscodePackets {
  TranscodePackets() : input(av_packet_alloc()) {}
  ~TranscodePackets() { av_packet_free(&input); }
  TranscodePackets(const TranscodePackets&) = delete;
  TranscodePackets& operator=(const TranscodePackets&) = delete;

  bool Ready() const { return input != nullptr; }

  AVPacket* input;
};
