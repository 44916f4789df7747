/*
 * Re-encodes one subtitle packet at a time and moves it from the source's time to the output's. A
 * packet is first placed against the requested range, then decoded, given a plain start and
 * length, encoded into a byte buffer and wrapped in a new packet for the muxer. InitOutput decides
 * whether there is a subtitle encoder at all; without one, packets are skipped as a success.
 */
#include "z_tolvane/TranslateSubtitle.h"

#include <algorithm>
#include <vector>

#include "mediaconvert/MCLegacyHelpers.h"
#include "mediaconvert/MCLog.h"

int TranslateSubtitle::TranscodePacket(FFmpegFile* input, const AVPacket* packet, int64_t rangeStartUs,
                                       int64_t rangeEndUs, int64_t offsetUs, bool* pastEnd) {
  const AVStream* in = input->GetSubtitleStream();
  AVCodecContext* decoder = input->SubtitleContext();
  if (output_ == nullptr || in == nullptr || decoder == nullptr || packet->pts == AV_NOPTS_VALUE) return 0;
  // Range times count from the stream's own start. With a start of 90000 and a pts of 270000 in
  // 1/90000 units, t is 2000000 microseconds.
  const int64_t start = in->start_time == AV_NOPTS_VALUE ? 0 : in->start_time;
  const int64_t t = av_rescale_q(packet->pts - start, in->time_base, AV_TIME_BASE_Q);
  // The range's end is exclusive. The flag is only ever set here, so the caller has to clear it
  // beforehand.
  if (t >= rangeEndUs) {
    *pastEnd = true;
    return 0;
  }
  // Only the packet's start counts: a subtitle that begins before the range is left out even if it
  // would still be showing inside it.
  if (t < rangeStartUs) return 0;

  AVSubtitle subtitle{};
  int got = 0;
  int rc = avcodec_decode_subtitle2(decoder, &subtitle, &got, const_cast<AVPacket*>(packet));
  if (rc < 0 || !got) return rc < 0 ? rc : 0;
  // The display times become part of the subtitle's own time, so the
  // packet carries them exactly.
  subtitle.pts = t - rangeStartUs + offsetUs + int64_t{subtitle.start_display_time} * 1000;
  // The comparison keeps the unsigned subtraction from wrapping when the end is missing or lies
  // before the start.
  const uint32_t shown = subtitle.end_display_time > subtitle.start_display_time
                             ? subtitle.end_display_time - subtitle.start_display_time
                             : uint32_t{0};
  subtitle.end_display_time = shown;
  // The start delay is already in pts, and avcodec_encode_subtitle rejects a start other than
  // zero.
  subtitle.start_display_time = 0;
  // Without a display length of its own, the subtitle takes the packet's: 225000 in 1/90000 units
  // gives 2500 ms.
  if (shown == 0 && packet->duration > 0) {
    subtitle.end_display_time =
        static_cast<uint32_t>(av_rescale_q(packet->duration, in->time_base, AVRational{1, 1000}));
  }

  // Freeing the subtitle clears it: keep its times.
  const int64_t outPts = subtitle.pts;
  const int64_t shownMs = subtitle.end_display_time;
  AVCodecContext* encoder = output_->SubtitleContext();
  std::vector<uint8_t> buffer(kMaxEncodedBytes);
  const int size = avcodec_encode_subtitle(encoder, buffer.data(), kMaxEncodedBytes, &subtitle);
  avsubtitle_free(&subtitle);
  if (size < 0) {
    MCLogPrintf("Could not encode frame (error '%s')\n", MCErrorText(size).c_str());
    return size;
  }
  AVPacket* out = av_packet_alloc();
  if (out == nullptr) return AVERROR(ENOMEM);
  if ((rc = av_new_packet(out, size)) >= 0) {
    std::copy(buffer.begin(), buffer.begin() + size, out->data);
    const AVStream* st = output_->GetSubtitleStream();
    // The encoder returns bare bytes without timing, so the packet's times are set by hand.
    // Subtitles are not reordered, hence the equal dts.
    out->pts = out->dts = av_rescale_q(outPts, AV_TIME_BASE_Q, st->time_base);
    out->duration = av_rescale_q(shownMs, AVRational{1, 1000}, st->time_base);
    out->stream_index = st->index;
    endTime_ = outPts + shownMs * 1000;
    rc = av_interleaved_write_frame(output_->FormatContext(), out);
  }
  av_packet_free(&out);
  return rc;
}
