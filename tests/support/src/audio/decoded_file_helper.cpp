/*
 * Decodes audio files with FFmpeg's libraries into 16-bit samples and measures what is in them.
 * DecodeFile delivers the samples, tags and stream facts, or an error text with ok left unset; the
 * measuring functions take plain sample vectors, so they work on any capture as well. Loudness is
 * judged in 10 ms blocks: BlockRms feeds LoudSpan, LoudPart cuts along that span, and
 * QuietBlocksInside looks for gaps within the cut. Tone strength comes from ToneAmplitude, which
 * DominantFrequency and MedianToneAmplitude call repeatedly.
 */
#include "support/audio/decoded_file_helper.h"

#include <cctype>
#include <cstdio>
#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "support/Process.h"

namespace audio_test {

DecodedFile DecodeFile(const std::string& path) {
  DecodedFile out;
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) {
    out.error = "cannot open " + path;
    return out;
  }
  AVCodecContext* decoder = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int index = -1;
  long long frames = 0;
  auto take = [&](AVFrame* f) {
    // Two shorts per frame plus 64 spare make room for 32 extra frames, the same margin
    // swr_convert is told of below. The two must change together, or it could write past the end.
    std::vector<short> buffer(static_cast<size_t>(f->nb_samples) * 2 + 64);
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(buffer.data())};
    const int got =
        swr_convert(swr, dst, f->nb_samples + 32, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    for (int i = 0; i < got; ++i) {
      out.mono.push_back(buffer[2 * i]);
      // The output is stereo even for a mono file, where the right channel merely repeats the
      // left, so second stays empty then.
      if (out.channels > 1) out.second.push_back(buffer[2 * i + 1]);
    }
    frames += f->nb_samples;
  };
  // The loop runs once: a break on any failure leads to the shared cleanup below, whose free
  // functions accept pointers that are still null.
  do {
    if (avformat_find_stream_info(input, nullptr) < 0) {
      out.error = "no stream info";
      break;
    }
    for (const AVDictionaryEntry* e = nullptr; (e = av_dict_get(input->metadata, "", e, AV_DICT_IGNORE_SUFFIX));) {
      std::string key = e->key;
      // Lower-case keys let a lookup ignore how the container spells them; keys that differ only
      // in case end up as one, the last value winning. The unsigned char cast keeps bytes above
      // 127 valid for tolower.
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      out.tags[key] = e->value;
    }
    out.container = input->iformat->name;
    const AVCodec* codec = nullptr;
    index = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0 || !codec) {
      out.error = "no audio stream";
      break;
    }
    decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, input->streams[index]->codecpar);
    if (avcodec_open2(decoder, codec, nullptr) < 0) {
      out.error = "decoder does not open";
      break;
    }
    out.codec = avcodec_get_name(decoder->codec_id);
    out.rate = decoder->sample_rate;
    out.channels = decoder->ch_layout.nb_channels;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout inLayout{};
    av_channel_layout_copy(&inLayout, &decoder->ch_layout);
    // Mono goes to both channels.
    if (out.channels > 1) {
      // The default layout for the channel count replaces the file's own, so the mix down to
      // stereo depends on the count alone.
      av_channel_layout_uninit(&inLayout);
      av_channel_layout_default(&inLayout, out.channels);
    }
    // Both rates are the same, so only the sample format and the channel layout change and the
    // frame count is kept.
    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, out.rate, &inLayout, decoder->sample_fmt, out.rate, 0,
                        nullptr);
    av_channel_layout_uninit(&inLayout);
    if (swr_init(swr) < 0) {
      out.error = "resampler";
      break;
    }
    while (av_read_frame(input, packet) >= 0) {
      if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
        while (avcodec_receive_frame(decoder, frame) >= 0) take(frame);
      av_packet_unref(packet);
    }
    // A null packet starts draining: frames the decoder still holds back come out now, and without
    // it the end of the file would be missing.
    avcodec_send_packet(decoder, nullptr);
    while (avcodec_receive_frame(decoder, frame) >= 0) take(frame);
    // Counted from the frames really decoded, not taken from the length the container declares.
    out.duration = out.rate ? double(frames) / out.rate : 0;
    out.ok = true;
  } while (false);
  av_frame_free(&frame);
  av_packet_free(&packet);
  swr_free(&swr);
  avcodec_free_context(&decoder);
  avformat_close_input(&input);
  return out;
}

// Goertzel filter: the strength of one frequency without a full transform. A sine of peak 8000
// over whole cycles gives about 8000, as the sum grows to half the peak times the sample count and
// the last line undoes that.
double ToneAmplitude(const std::vector<short>& samples, double rate, double frequency) {
  if (samples.empty()) return 0;
  const double w = 2 * M_PI * frequency / rate;
  const double coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (short x : samples) {
    const double s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  // Rounding can push a power near zero slightly below it, which sqrt would turn into NaN.
  return 2 * std::sqrt(std::max(power, 0.0)) / samples.size();
}

// Tries each frequency from low upwards; step must be positive for the loop to end. On a tie the
// lower frequency stays, so empty samples give low.
double DominantFrequency(const std::vector<short>& samples, double rate, double low, double high, double step) {
  double best = 0, bestAmplitude = -1;
  for (double f = low; f <= high; f += step) {
    const double a = ToneAmplitude(samples, rate, f);
    if (a > bestAmplitude) {
      bestAmplitude = a;
      best = f;
    }
  }
  return best;
}

namespace {

// At 48000 a block is 480 samples. An incomplete block at the end is left out.
std::vector<double> BlockRms(const std::vector<short>& samples, int rate) {
  std::vector<double> out;
  const size_t per = rate > 100 ? rate / 100 : 1;
  for (size_t at = 0; at + per <= samples.size(); at += per) {
    double sum = 0;
    for (size_t i = at; i < at + per; ++i) sum += double(samples[i]) * samples[i];
    out.push_back(std::sqrt(sum / per));
  }
  return out;
}

}  // namespace

// The span is half-open, in samples, and may hold quiet blocks between its loud ends. With
// 480-sample blocks, the first loud one 3 and the last 7, it is {1440, 3840}. The block length
// must match the one in BlockRms.
std::pair<size_t, size_t> LoudSpan(const std::vector<short>& samples, int rate, double threshold) {
  const std::vector<double> rms = BlockRms(samples, rate);
  const size_t per = rate > 100 ? rate / 100 : 1;
  size_t first = rms.size(), last = 0;
  for (size_t i = 0; i < rms.size(); ++i) {
    if (rms[i] < threshold) continue;
    first = std::min(first, i);
    last = i;
  }
  if (first >= rms.size()) return {0, 0};
  return {first * per, (last + 1) * per};
}

// The median over whole windows is hardly moved by a few damaged ones. With an even number the
// upper middle value is taken: of four windows, the third smallest.
double MedianToneAmplitude(const std::vector<short>& samples, double rate, double frequency, double window) {
  const size_t length = static_cast<size_t>(window * rate);
  std::vector<double> amplitudes;
  for (size_t at = 0; length > 0 && at + length <= samples.size(); at += length)
    amplitudes.push_back(
        ToneAmplitude(std::vector<short>(samples.begin() + at, samples.begin() + at + length), rate, frequency));
  if (amplitudes.empty()) return 0;
  std::nth_element(amplitudes.begin(), amplitudes.begin() + amplitudes.size() / 2, amplitudes.end());
  return amplitudes[amplitudes.size() / 2];
}

std::vector<short> LoudPart(const std::vector<short>& samples, int rate, double threshold) {
  const auto [begin, end] = LoudSpan(samples, rate, threshold);
  return std::vector<short>(samples.begin() + begin, samples.begin() + end);
}

// The loud part starts on a block boundary and both its end blocks are loud, so what is counted
// here lies strictly between them.
int QuietBlocksInside(const std::vector<short>& samples, int rate, double threshold) {
  int quiet = 0;
  for (double r : BlockRms(LoudPart(samples, rate, threshold), rate))
    if (r < threshold) ++quiet;
  return quiet;
}

// Several values stay apart by newlines; just the line ends at the very end are cut off.
std::string ProbeEntry(const std::string& path, const std::string& entry) {
  std::string out =
      test_support::Run({"ffprobe", "-v", "error", "-show_entries", entry, "-of", "default=nw=1:nk=1", path}).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Facts that can't be read keep their initial values, and a negative bit rate becomes 0.
StreamFacts ReadStreamFacts(const std::string& path) {
  StreamFacts facts;
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return facts;
  if (avformat_find_stream_info(input, nullptr) >= 0) {
    facts.bitRate = static_cast<double>(std::max<int64_t>(input->bit_rate, 0));
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index >= 0) {
      const AVCodecParameters* par = input->streams[index]->codecpar;
      facts.sampleRate = par->sample_rate;
      facts.streamBitRate = static_cast<double>(std::max<int64_t>(par->bit_rate, 0));
    }
  }
  avformat_close_input(&input);
  return facts;
}

}  // namespace audio_test
