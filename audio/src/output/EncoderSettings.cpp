/*
 * Turns a requested quality, rate and channel count into encoder parameters and fits them to what
 * the encoder takes. FitRecordChoice runs MakeEncoderSetup and FitToEncoder in advance to tell
 * which rate and quality would result.
 */
#include "audio/EncoderSettings.h"

#include <cstring>
#include <string>

#include "audio/AudioFormatTable.h"
#include "mediaconvert/MCCodecCaps.h"
#include "../SaturatingCast.h"

EncoderSetup MakeEncoderSetup(const EncoderRequest& request) {
  EncoderSetup setup;
  setup.sampleRate = request.sampleRate;
  setup.channels = request.channels > 0 ? request.channels : 2;
  // Quality is read as kbps, 128 giving 128000; Vorbis and FLAC read it as a level below and reset
  // the bit rate to 0.
  setup.bitRate = SaturatingCast<int64_t>(request.quality * 1000.0, 0);
  if (request.codecId == AV_CODEC_ID_VORBIS) {
    setup.qscale = true;
    setup.globalQuality = SaturatingCast<int>(request.quality * 118.0, 0);
    setup.bitRate = 0;
  } else if (request.codecId == AV_CODEC_ID_FLAC) {
    setup.compressionLevel = SaturatingCast<int>(request.quality, 0);
    setup.bitRate = 0;
  }
  return setup;
}

void FitToEncoder(const AVCodec* encoder, AVCodecID muxerCodec, int64_t* bitRate, int* rate, int* channels) {
  *rate = MCSnapToList(MCGetEncoderSampleRates(encoder), *rate);
  *channels = MCSnapToList(MCGetEncoderChannels(encoder), *channels);
  MCFixAudioParams(muxerCodec, bitRate, rate, channels);
}

RecordChoice FitRecordChoice(int formatId, double quality, int sampleRate, int channels) {
  RecordChoice choice{sampleRate, quality};
  const char* name = GetEncoderName(formatId);
  const AVCodec* encoder = name ? avcodec_find_encoder_by_name(name) : nullptr;
  if (!encoder) return choice;
  EncoderRequest request;
  request.codecId = encoder->id;
  request.sampleRate = sampleRate;
  request.channels = channels;
  request.quality = quality;
  const EncoderSetup setup = MakeEncoderSetup(request);
  int64_t bitRate = setup.bitRate;
  int ch = setup.channels;
  FitToEncoder(encoder, encoder->id, &bitRate, &choice.sampleRate, &ch);
  // A bit rate of 0 marks a level, not kbps, so Vorbis and FLAC keep their quality. The fitted
  // channel count is not reported.
  if (setup.bitRate > 0 && bitRate != setup.bitRate) choice.quality = static_cast<double>(bitRate) / 1000.0;
  return choice;
}

void RenameYearForMuxer(AVDictionary** dict, const char* muxerName) {
  if (!dict || !*dict || !muxerName || std::strcmp(muxerName, "mp3") != 0) return;
  const AVDictionaryEntry* year = av_dict_get(*dict, "TYER", nullptr, AV_DICT_MATCH_CASE);
  if (!year) return;
  // Copied first, because removing the entry frees the string it points to.
  const std::string value = year->value;
  av_dict_set(dict, "TYER", nullptr, AV_DICT_MATCH_CASE);
  av_dict_set(dict, "date", value.c_str(), 0);
}
