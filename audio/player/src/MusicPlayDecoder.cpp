// The player's decoder: FFmpeg reads the file's first audio stream and
// converts it to interleaved 16-bit samples of the layout and rate the
// stream starts with, into the FIFO the output stream drains; parts that
// change channels, rate or sample format on the way are converted to those.
#include "audio/MusicPlay.h"

#include "AudioLog.h"
#include "audio/SpeakerMap.h"
#include "base/CodePageFramework.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <chrono>
#include <vector>

namespace {

constexpr int kConvertBuffers = 8;
constexpr int kConvertBufferBytes = 0x100000;

std::string FfmpegText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// The file's layout as the resampler takes it: its speakers where it
// names them, FFmpeg's default layout of its count otherwise.
void InputLayout(const AVChannelLayout& layout, AVChannelLayout* in) {
  if (layout.order == AV_CHANNEL_ORDER_NATIVE) av_channel_layout_copy(in, &layout);
  else av_channel_layout_default(in, layout.nb_channels);
}

SwrContext* NewConverter(AVChannelLayout& in, int format, int rate, AVChannelLayout& out, int outRate, int* error) {
  SwrContext* converter = nullptr;
  *error = swr_alloc_set_opts2(&converter, &out, AV_SAMPLE_FMT_S16, outRate, &in, static_cast<AVSampleFormat>(format),
                               rate, 0, nullptr);
  if (*error >= 0) *error = swr_init(converter);
  if (*error < 0) swr_free(&converter);
  return converter;
}

}  // namespace

bool MusicPlay::OpenDecoder(const SStringW& path) {
  ReleaseDecoder();
  if (path.GetLength() == 0) {
    AudioLog("player: no file given");
    return false;
  }
  const SStringA utf8 = WideCStringToUtf8(path);
  int error = avformat_open_input(&m_container, utf8.c_str(), nullptr, nullptr);
  if (error < 0) {
    AudioLog("player: cannot open %s: %s", utf8.c_str(), FfmpegText(error).c_str());
    m_container = nullptr;
    return false;
  }
  error = avformat_find_stream_info(m_container, nullptr);
  if (error < 0) {
    AudioLog("player: cannot read the streams of %s: %s", utf8.c_str(), FfmpegText(error).c_str());
    ReleaseDecoder();
    return false;
  }
  m_streamIndex = -1;
  for (unsigned i = 0; i < m_container->nb_streams; ++i) {
    if (m_container->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      m_streamIndex = static_cast<int>(i);
      break;
    }
  }
  if (m_streamIndex < 0) {
    AudioLog("player: %s holds no audio", utf8.c_str());
    ReleaseDecoder();
    return false;
  }
  const AVCodecParameters* params = m_container->streams[m_streamIndex]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(params->codec_id);
  m_decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!m_decoder) {
    AudioLog("player: no decoder for the audio of %s", utf8.c_str());
    ReleaseDecoder();
    return false;
  }
  error = avcodec_parameters_to_context(m_decoder, params);
  if (error >= 0) error = avcodec_open2(m_decoder, codec, nullptr);
  if (error < 0) {
    AudioLog("player: the decoder for %s did not open: %s", utf8.c_str(), FfmpegText(error).c_str());
    ReleaseDecoder();
    return false;
  }
  const int channels = m_decoder->ch_layout.nb_channels;
  if (channels < 1 || m_decoder->sample_rate < 1) {
    AudioLog("player: %s gives %d channels at %d Hz", utf8.c_str(), channels, m_decoder->sample_rate);
    ReleaseDecoder();
    return false;
  }
  m_shared->rate = m_decoder->sample_rate;
  if (!ConvertTo(channels)) {
    ReleaseDecoder();
    return false;
  }
  return true;
}

// The server takes what the player hands the ALSA device in ALSA's order of
// speakers for that count, and carries each channel to the speaker of its
// name on whatever the sink has. So the file's channels, by their names,
// go through the resampler's standard matrix (a centre at -3 dB into both
// sides where the output has none, and so on) to the speakers of that
// order, and are then laid out in it. A count ALSA has no order of (3, 7)
// plays on the next smaller one.
//
// Should FFmpeg have no matrix for the file's layout (channels it cannot
// name), the channels go on as they are, as many as the file has.
bool MusicPlay::ConvertTo(int channels) {
  if (!m_decoder) return false;
  const int fileChannels = m_decoder->ch_layout.nb_channels;
  CSpeakerOrder order;
  while (channels > 1 && !AlsaSpeakerOrder(channels, &order)) --channels;
  AVChannelLayout in{};
  InputLayout(m_decoder->ch_layout, &in);
  SwrContext* converter = nullptr;
  int error = AVERROR(EINVAL);
  if (AlsaSpeakerOrder(channels, &order)) {
    AVChannelLayout out{};
    LayoutOfSpeakers(order.speakers, channels, &out);
    converter = NewConverter(in, m_decoder->sample_fmt, m_decoder->sample_rate, out, m_decoder->sample_rate, &error);
    av_channel_layout_uninit(&out);
  }
  if (error < 0) {
    AudioLog("player: no matrix from the file's %d channels to %d speakers: %s; the channels play as they are",
             fileChannels, channels, FfmpegText(error).c_str());
    channels = fileChannels;
    order = CSpeakerOrder();
    order.channels = channels;
    AVChannelLayout same{};
    av_channel_layout_default(&same, channels);
    converter = NewConverter(same, m_decoder->sample_fmt, m_decoder->sample_rate, same, m_decoder->sample_rate, &error);
    av_channel_layout_uninit(&same);
  }
  av_channel_layout_uninit(&in);
  if (error < 0) {
    AudioLog("player: no conversion to %d channels of 16-bit samples: %s", channels, FfmpegText(error).c_str());
    return false;
  }
  swr_free(&m_converter);
  m_converter = converter;
  m_converterIn = {fileChannels, NativeMask(m_decoder->ch_layout), m_decoder->sample_fmt, m_decoder->sample_rate};
  m_outputOrder = order;
  m_shared->channels = channels;
  return true;
}

uint64_t MusicPlay::NativeMask(const AVChannelLayout& layout) {
  return layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
}

bool MusicPlay::ConverterTakes(const AVFrame& frame) const {
  const ConverterInput in{frame.ch_layout.nb_channels, NativeMask(frame.ch_layout), frame.format, frame.sample_rate};
  return m_converter && in.channels == m_converterIn.channels && in.mask == m_converterIn.mask &&
         in.format == m_converterIn.format && in.rate == m_converterIn.rate;
}

// The output stream keeps the layout and rate it was opened with; a stream
// that changes on the way (files joined end to end, a chained Ogg) goes
// through a converter made for its new channels, rate and sample format.
bool MusicPlay::ConvertFrom(const AVFrame& frame) {
  AVChannelLayout in{}, out{};
  InputLayout(frame.ch_layout, &in);
  LayoutOfSpeakers(m_outputOrder.speakers, m_shared->channels, &out);
  int error = 0;
  SwrContext* converter = nullptr;
  if (frame.ch_layout.nb_channels < 1 || frame.sample_rate < 1) error = AVERROR_INVALIDDATA;
  else converter = NewConverter(in, frame.format, frame.sample_rate, out, m_shared->rate, &error);
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  if (error < 0) {
    AudioLog("player: no conversion from %d channels at %d Hz (format %d) to the output's %d at %d Hz: %s; skipped",
             frame.ch_layout.nb_channels, frame.sample_rate, frame.format, m_shared->channels, m_shared->rate,
             FfmpegText(error).c_str());
    return false;
  }
  AudioLog("player: the stream turns to %d channels at %d Hz (format %d); played on as %d at %d Hz",
           frame.ch_layout.nb_channels, frame.sample_rate, frame.format, m_shared->channels, m_shared->rate);
  swr_free(&m_converter);
  m_converter = converter;
  m_converterIn = {frame.ch_layout.nb_channels, NativeMask(frame.ch_layout), frame.format, frame.sample_rate};
  return true;
}

void MusicPlay::ReleaseDecoder() {
  if (m_decoder) avcodec_free_context(&m_decoder);
  if (m_container) avformat_close_input(&m_container);
  if (m_converter) swr_free(&m_converter);
  m_decoder = nullptr;
  m_container = nullptr;
  m_converter = nullptr;
  m_streamIndex = -1;
}

void MusicPlay::DecodeLoop() {
  if (!m_container) return;
  SharedState& shared = *m_shared;
  int expected = 1;
  if (!shared.state.compare_exchange_strong(expected, 0)) {
    // Stopped before the thread began.
    shared.state.store(3);
    ReleaseDecoder();
    return;
  }
  std::vector<std::vector<uint8_t>> buffers(kConvertBuffers, std::vector<uint8_t>(kConvertBufferBytes));
  const CSpeakerOrder order = m_outputOrder;
  const int capacity = kConvertBufferBytes / (2 * shared.channels);  // samples per channel
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();

  // Converts `in` (null to flush the converter) and queues the result,
  // waiting while the FIFO is full; false once a stop was asked.
  auto queue = [&](const AVFrame* in) {
    uint8_t* out[1] = {buffers[0].data()};
    const int room = swr_get_out_samples(m_converter, in ? in->nb_samples : 0);
    const int count = room > 0 ? std::min(room, capacity) : capacity;
    const int converted =
        swr_convert(m_converter, out, count, in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                    in ? in->nb_samples : 0);
    if (converted < 0) {
      AudioLog("player: conversion failed: %s", FfmpegText(converted).c_str());
      return true;
    }
    if (!order.identity) {
      NativeToServerOrder(order, reinterpret_cast<const int16_t*>(buffers[0].data()),
                          reinterpret_cast<int16_t*>(buffers[1].data()), converted);
      out[0] = buffers[1].data();
    }
    for (;;) {
      if (shared.state.load() == 2) return false;
      EnterCriticalSection(&shared.lock);
      const bool room = av_audio_fifo_space(shared.fifo) >= converted;
      if (room) {
        void* planes[1] = {out[0]};
        av_audio_fifo_write(shared.fifo, planes, converted);
      }
      LeaveCriticalSection(&shared.lock);
      if (room) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  };
  // Takes every frame the decoder has ready.
  auto drain = [&]() {
    while (avcodec_receive_frame(m_decoder, frame) >= 0) {
      bool going = true;
      if (!ConverterTakes(*frame)) {
        // What the old converter still holds belongs to the part before.
        if (m_converter) going = queue(nullptr);
        if (going && !ConvertFrom(*frame)) {
          av_frame_unref(frame);
          continue;
        }
      }
      if (going) going = queue(frame);
      av_frame_unref(frame);
      if (!going) return false;
    }
    return true;
  };

  bool going = true;
  while (going && shared.state.load() != 2) {
    if (av_read_frame(m_container, packet) < 0) {
      // The decoder and the converter still hold the file's last samples.
      avcodec_send_packet(m_decoder, nullptr);
      going = drain() && (!m_converter || queue(nullptr));
      break;
    }
    if (packet->stream_index == m_streamIndex) {
      int error = avcodec_send_packet(m_decoder, packet);
      if (error < 0 && error != AVERROR(EAGAIN))
        AudioLog("player: a damaged packet was skipped: %s", FfmpegText(error).c_str());
      going = drain();
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  shared.state.store(3);
  ReleaseDecoder();
}
