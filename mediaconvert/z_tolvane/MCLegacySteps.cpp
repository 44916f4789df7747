// The steps of the file-by-file transcoder that TranscodeFile runs for
// every packet it reads and at the end of every range: picture packets to
// the timeline and the encoder, sound packets through the resampler and
// FIFO, the replacement sound, and what the decoders and encoders still
// hold at the end.

#include <cerrno>

#include "mediaconvert/MCLog.h"
#include "mediaconvert/MCMediaConvert.h"
#include "z_tolvane/MCLegacyState.h"
#include "z_tolvane/MCLegacyTime.h"
#include "z_tolvane/TranscodePackets.h"

using namespace mclegacy;

// A null packet asks the decoder for the frames it still holds. FlushVideo sends one through
// DrainDecoder, so those late frames meet the same range check as the ones from packets just read.
int MCMediaConvert::ProcessVideoPacket(MCLegacyState& state, AVPacket* packet, const MCLegacyRange& range,
                                       bool* videoDone) {
  return state.video.DecodePacket(packet,
                                  [&](AVFrame* frame) { return FilterEncodeVideo(state, frame, range, videoDone); });
}

int MCMediaConvert::FilterEncodeVideo(MCLegacyState& state, AVFrame* frame, const MCLegacyRange& range,
                                      bool* videoDone) {
  const AVStream* stream = state.video.InputStream();
  if (stream == nullptr) return AVERROR(EINVAL);
  const int64_t ts = frame->best_effort_timestamp;
  // A frame without a time cannot be placed and is left out.
  if (ts == AV_NOPTS_VALUE) return 0;
  const int64_t t = ts - StartOf(stream);
  // The end is exclusive. Reaching it is not an error: the flag lets TranscodeFile stop reading
  // once sound and subtitles are done too.
  if (t >= range.end) {
    *videoDone = true;
    return 0;
  }
  // Seeking goes backward to an earlier point, so frames before the start are decoded for later
  // ones to build on, but not encoded.
  if (t < range.start) return 0;
  // With a stream tick of 1/1000, an encoder tick of 1/25, start 2000 and offset 100, a frame at t
  // = 2400 is 400 ms into the range, or 10 ticks, and goes out at 110.
  const int64_t out = av_rescale_q(t - range.start, stream->time_base, state.video.TimeBase()) + range.offset;
  return state.video.FilterEncode(frame, out);
}

int MCMediaConvert::ProcessAudioPacket(MCLegacyState& state, const AVStream* stream, AVPacket* packet,
                                       const MCTimeRange& audioRange, bool* audioDone) {
  const int64_t t = packet->pts == AV_NOPTS_VALUE ? 0 : packet->pts - StartOf(stream);
  if (t >= audioRange.end) {
    *audioDone = true;
    return 0;
  }
  // Sound is cut by whole packets, unlike the picture. With start 1000, a packet at 980 lasting 20
  // is dropped, while one at 990 lasting 20 is decoded in full.
  if (t + packet->duration <= audioRange.start) return 0;
  return state.audio.DecodePacket(packet, [&](AVFrame* frame) { return ConvertAndEncodeAudio(state, frame); });
}

int MCMediaConvert::ConvertAndEncodeAudio(MCLegacyState& state, const AVFrame* frame) {
  const int rc = state.audio.ConvertSamples(frame);
  return rc < 0 ? rc : state.audio.EncodeFullFrames();
}

// Reads only until the output's sound reaches target, counted in encoder samples. The source keeps
// its read position between calls, so each call carries on from the last, and a source shorter
// than the picture starts over.
int MCMediaConvert::ReadReplacementAudio(MCLegacyState& state, FFmpegFile& source, int64_t target) {
  TranscodePackets packets;
  if (!packets.Ready()) return AVERROR(ENOMEM);
  AVPacket* packet = packets.input;
  const AVStream* stream = source.GetAudioStream();
  auto convert = [&](AVFrame* frame) { return ConvertAndEncodeAudio(state, frame); };
  int rc = 0;
  // False only from a rewind until the first sound after it.
  bool producedThisPass = true;
  while (rc >= 0 && state.audio.EndPosition() < target) {
    if (!source.ReadPacket(packet)) {
      // Draining also resets the decoder, which would otherwise refuse packets after the rewind.
      rc = DrainDecoder(source.AudioContext(), [&](AVPacket* p) { return state.audio.DecodePacket(p, convert); });
      // A source that yields no sound at all would loop for ever.
      if (!producedThisPass && state.audio.EndPosition() < target) {
        MCLogPrintf("The replacement sound decodes to nothing\n");
        rc = AVERROR_INVALIDDATA;
        break;
      }
      // The flag starts true because an earlier call may have left the source at its end; only a
      // full pass after a rewind proves it empty.
      producedThisPass = false;
      if (rc >= 0) rc = av_seek_frame(source.FormatContext(), -1, 0, AVSEEK_FLAG_BACKWARD);
      continue;
    }
    if (packet->stream_index == stream->index) {
      const int64_t before = state.audio.EndPosition();
      rc = state.audio.DecodePacket(packet, convert);
      producedThisPass |= state.audio.EndPosition() > before;
    }
    av_packet_unref(packet);
  }
  return rc;
}

// TranscodeFile passes a source and no drain after each range; Concat passes null and drain once,
// since a flushed encoder takes no more input.
int MCMediaConvert::ProcessAudioToEnd(MCLegacyState& state, FFmpegFile* source, bool drain) {
  int rc = 0;
  if (source != nullptr) {
    rc = DrainDecoder(source->AudioContext(), [&](AVPacket* p) {
      return state.audio.DecodePacket(p, [&](AVFrame* frame) { return ConvertAndEncodeAudio(state, frame); });
    });
  }
  if (rc >= 0 && drain && state.audio.Ready()) rc = state.audio.FlushEncoder();
  return rc;
}

int MCMediaConvert::FlushVideo(MCLegacyState& state, FFmpegFile* input, const MCLegacyRange& range, bool drain,
                               bool* videoDone) {
  int rc = 0;
  if (input != nullptr) {
    rc = DrainDecoder(input->VideoContext(),
                      [&](AVPacket* p) { return ProcessVideoPacket(state, p, range, videoDone); });
  }
  if (rc >= 0 && drain && state.video.Ready()) rc = state.video.FlushEncoder();
  return rc;
}

int64_t MCMediaConvert::KeptDuration(const std::vector<MCTimeRange>& ranges, const AVStream* stream, int64_t fileUs) {
  int64_t total = 0;
  for (const MCTimeRange& r : ranges) {
    const int64_t start = stream ? Rescale(r.start, stream->time_base, AV_TIME_BASE_Q) : r.start;
    const int64_t end =
        r.end == kOpenEnd || stream == nullptr ? fileUs : Rescale(r.end, stream->time_base, AV_TIME_BASE_Q);
    // An open end counts up to the file's end: in a 10 s file, 2 s to 4 s plus 6 s onward gives
    // 6,000,000 microseconds.
    total += end - start > 0 ? FFMIN(end, fileUs) - start : 1;
  }
  return total > 0 ? total : 1;
}
