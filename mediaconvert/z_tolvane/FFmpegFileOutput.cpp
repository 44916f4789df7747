// The output side of FFmpegFile: an output context named after the path,
// one encoded video, sound and subtitle stream modelled on an open input,
// and the tags.

#include <cmath>
#include <cstring>

#include "base/CodePage.h"
#include "base/FileNaming.h"
#include "mediaconvert/MCCodecCaps.h"
#include "mediaconvert/MCLog.h"
#include "z_tolvane/FFmpegFile.h"

namespace {

// Exact comparison; a missing format or name counts as no match.
bool NameIs(const AVOutputFormat* f, const char* name) { return f && f->name && std::strcmp(f->name, name) == 0; }

// Some containers store the codec headers once for the whole file instead of in the packets. The
// encoder prepares them while opening, so this must precede avcodec_open2.
void GlobalHeaderIfNeeded(const AVFormatContext* out, AVCodecContext* ctx) {
  if (out->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
}

// Keeps 30000/1001, but lifts 15/1 and also 24000/1001, which is just under 24, to 24/1. Callers
// must derive the time base again from the result.
AVRational ReducedAtLeast24(AVRational rate) {
  av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
  if (av_q2d(rate) < 24) rate = AVRational{24, 1};
  return rate;
}

}  // namespace

bool FFmpegFile::OpenOutputFile(const char* path, FFmpegFile* input, MCConvertParam& param, bool pending) {
  if (path == nullptr) return false;
  path_ = WStringFromUtf8(path);
  // The streams and encoders are set up before any file is opened, so a job that fails here has
  // not touched the target path. The real path also decides the container, even when a temporary
  // name is written.
  if (CreateOutput(path, input, param) < 0) return false;
  // These muxers do their own I/O, so there is no handle to open.
  if (format_->oformat->flags & AVFMT_NOFILE) return true;
  if (!pending) return avio_open(&format_->pb, path, AVIO_FLAG_WRITE) >= 0;
  if (outputFile_.Begin(path) < 0) return false;
  return avio_open(&format_->pb, outputFile_.WritePath().c_str(), AVIO_FLAG_WRITE) >= 0;
}

bool FFmpegFile::CommitOutput() {
  if (format_ == nullptr || format_->iformat != nullptr) return false;
  // Closing flushes the buffered data, so a late write error shows up here and the temporary file
  // is dropped instead of being moved into place. The trailer must have been written by now.
  if (!(format_->oformat->flags & AVFMT_NOFILE) && format_->pb != nullptr && avio_closep(&format_->pb) < 0) {
    outputFile_.Discard();
    return false;
  }
  return outputFile_.Commit() == 0;
}

void FFmpegFile::AbandonOutput() {
  if (format_ != nullptr && format_->iformat == nullptr && format_->oformat != nullptr &&
      !(format_->oformat->flags & AVFMT_NOFILE)) {
    // Closed before the discard, so the file is no longer open when it is removed. The context
    // itself stays until the destructor.
    avio_closep(&format_->pb);
  }
  outputFile_.Discard();
}

int64_t FFmpegFile::PacketsWritten() const {
  // On an input nb_frames is the count the container declares, not packets written, so inputs
  // report 0. Packets still waiting in the interleaving queue are not counted.
  if (format_ == nullptr || format_->iformat != nullptr) return 0;
  int64_t total = 0;
  for (unsigned i = 0; i < format_->nb_streams; ++i) total += format_->streams[i]->nb_frames;
  return total;
}

// Builds the context, then the video, audio and subtitle streams in that order, since the subtitle
// size depends on the video encoder. A negative result means the output cannot be used; what was
// already created is left for the destructor.
int FFmpegFile::CreateOutput(const char* path, FFmpegFile* input, MCConvertParam& param) {
  if (path == nullptr || input == nullptr || input->format_ == nullptr) return -1;
  auto makeContext = [this, path]() {
    // The container is guessed from the path's extension. On failure format_ is null.
    const int rc = avformat_alloc_output_context2(&format_, nullptr, nullptr, path);
    if (rc < 0) MCLogPrintf("can't open output\n %s %d", __FILE__, __LINE__);
    return rc;
  };
  int rc = makeContext();
  if (rc < 0) return rc;
  const AVOutputFormat* of = format_->oformat;
  if (input->videoCtx_ != nullptr && param.keepVideo && of->video_codec != AV_CODEC_ID_NONE) {
    // Hardware encoders first when asked for, then the software one; a
    // candidate that cannot be opened gives way to the next.
    std::vector<std::pair<std::string, AVCodecID>> candidates;
    if (param.hwEncode) {
      for (const std::string& name : MCGetHwEncoders(of->video_codec)) candidates.emplace_back(name, AV_CODEC_ID_NONE);
    }
    // Picks the software encoder: the muxer's default except for these names. The hardware list
    // above is still looked up by the muxer's default codec.
    const AVCodecID software = NameIs(of, "mpeg") || NameIs(of, "mpg") ? AV_CODEC_ID_MPEG2VIDEO
                               : NameIs(of, "rm")                      ? AV_CODEC_ID_RV20
                                                                       : of->video_codec;
    candidates.emplace_back(std::string(), software);
    // Stays -1 if no candidate has an encoder, which fails the output below.
    rc = -1;
    for (const auto& [name, id] : candidates) {
      // The previous candidate's failure threw the context away, so the next one starts on a fresh
      // one.
      if (format_ == nullptr && makeContext() < 0) break;
      // Kept in step with the candidate because AddVideoStream sets hardware H.264 up differently.
      // After the loop it tells the caller which kind of encoder was taken.
      param.hwEncode = !name.empty();
      const AVCodec* encoder = name.empty() ? avcodec_find_encoder(id) : avcodec_find_encoder_by_name(name.c_str());
      if (encoder == nullptr) {
        MCLogPrintf("can't found VideoStream encode\n%s %d\n", __FILE__, __LINE__);
        continue;
      }
      rc = AddVideoStream(input, param, encoder);
      if (rc == 0) break;
      avcodec_free_context(&videoCtx_);
      // A stream that failed halfway cannot simply be taken out of its context, so the whole
      // context goes, and the index with it.
      avformat_free_context(format_);
      format_ = nullptr;
      videoIndex_ = -1;
    }
    if (format_ == nullptr) return rc < 0 ? rc : -1;
  }
  if (rc < 0) return rc;
  // A sound stream that cannot be made fails the output: it would
  // otherwise be written silently without its sound.
  if (input->audioCtx_ != nullptr && param.keepAudio && (rc = AddAudioStream(input, param)) < 0) return rc;
  // No job flag switches subtitles off, and an error here fails the whole output.
  if (input->subtitleCtx_ != nullptr) rc = AddSubtitleStream(input, param);
  return rc;
}

// Uses the muxer's default audio codec. The order matters: the job's wishes, the limits from
// FitAudioEncoder, the quality settings, then the time base, and last the opening. Returns a
// negative value on failure, also when the container takes no sound.
int FFmpegFile::AddAudioStream(FFmpegFile* input, MCConvertParam& param) {
  const AVCodecID id = format_->oformat->audio_codec;
  if (id == AV_CODEC_ID_NONE) return -1;
  const AVCodec* encoder = avcodec_find_encoder(id);
  if (encoder == nullptr) {
    MCLogPrintf("can't found audio encode\n%s %d\n", __FILE__, __LINE__);
    return -1;
  }
  AVStream* st = avformat_new_stream(format_, nullptr);
  if (st == nullptr) {
    MCLogPrintf("Stream create error\n%s %d\n", __FILE__, __LINE__);
    return -1;
  }
  audioIndex_ = st->index;
  // The member holds the context from the start, so each early return below leaves it to the
  // destructor.
  AVCodecContext* ctx = audioCtx_ = avcodec_alloc_context3(encoder);
  if (ctx == nullptr) return AVERROR(ENOMEM);
  const AVCodecContext* in = input->audioCtx_;
  ctx->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  // The job's rate wins, then the source's, then 44100 Hz.
  ctx->sample_rate = param.sampleRate >= 1 ? param.sampleRate : in->sample_rate >= 1 ? in->sample_rate : 44100;
  av_channel_layout_uninit(&ctx->ch_layout);
  if (param.channels >= 1) av_channel_layout_default(&ctx->ch_layout, param.channels);
  else ctx->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
  // The job gives kbit/s, so 128 becomes 128000; the source's rate is already in bit/s.
  ctx->bit_rate = param.audioBitRate > 0 ? static_cast<int64_t>(param.audioBitRate * 1000) : in->bit_rate;
  FitAudioEncoder(encoder, ctx, format_);
  // Quality and compression level come after the fitting, which may set a bit rate; both clear it.
  if (param.vorbisQuality > 0) {
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = param.vorbisQuality * 118;
    ctx->bit_rate = 0;
  }
  if (param.flacLevel > 0) {
    ctx->compression_level = param.flacLevel;
    ctx->bit_rate = 0;
  }
  // One tick per sample. Taken after the fitting, which may have changed the sample rate.
  ctx->time_base = AVRational{1, ctx->sample_rate};
  st->time_base = ctx->time_base;
  GlobalHeaderIfNeeded(format_, ctx);
  const int rc = avcodec_open2(ctx, encoder, nullptr);
  if (rc < 0) {
    MCLogPrintf("can't open audiocodectx\n%s %d\n", __FILE__, __LINE__);
    return rc;
  }
  // Copied after opening, because the encoder fills in its header data and frame size only then.
  return avcodec_parameters_from_context(st->codecpar, ctx);
}

// Fits the settings in stages, and a later stage overrides an earlier one: the encoder's own
// lists, the container's rules, then the codec's. It changes ctx in place, must run before the
// encoder is opened, and returns 0 in all cases.
int FFmpegFile::FitAudioEncoder(const AVCodec* encoder, AVCodecContext* ctx, const AVFormatContext* out) {
  // A null list means the encoder states no restriction. This holds for the formats and rates
  // below as well.
  if (encoder->ch_layouts != nullptr) {
    bool listed = false;
    for (const AVChannelLayout* l = encoder->ch_layouts; l->nb_channels != 0; ++l) {
      if (av_channel_layout_compare(l, &ctx->ch_layout) == 0) listed = true;
    }
    if (!listed) {
      av_channel_layout_uninit(&ctx->ch_layout);
      av_channel_layout_copy(&ctx->ch_layout, &encoder->ch_layouts[0]);
    }
  }
  if (encoder->sample_fmts != nullptr) {
    bool listed = false;
    for (const AVSampleFormat* f = encoder->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) listed |= *f == ctx->sample_fmt;
    if (!listed) ctx->sample_fmt = encoder->sample_fmts[0];
  }
  if (encoder->supported_samplerates != nullptr) {
    bool listed = false;
    for (const int* r = encoder->supported_samplerates; *r != 0; ++r) listed |= *r == ctx->sample_rate;
    // The fallback is the first entry, not the nearest: with a list of 48000 and 24000, a wish for
    // 22050 becomes 48000.
    if (!listed) ctx->sample_rate = encoder->supported_samplerates[0];
  }
  const AVOutputFormat* of = out->oformat;
  // FLV keeps 11025, 22050 and 44100 Hz, so 48000 becomes 44100. MXF and SWF get one fixed rate.
  if (NameIs(of, "flv") && ctx->sample_rate != 11025 && ctx->sample_rate != 22050 && ctx->sample_rate != 44100) {
    ctx->sample_rate = 44100;
  } else if (NameIs(of, "mxf")) {
    ctx->sample_rate = 48000;
  } else if (NameIs(of, "swf")) {
    ctx->sample_rate = 44100;
  }
  // Containers whose default picture codec is MPEG-1 get this fixed pair, in place of the job's
  // bit rate.
  if (of->video_codec == AV_CODEC_ID_MPEG1VIDEO) {
    ctx->sample_rate = 48000;
    ctx->bit_rate = 128000;
  }
  int channels = ctx->ch_layout.nb_channels;
  switch (of->audio_codec) {
    case AV_CODEC_ID_AMR_NB:
      av_channel_layout_uninit(&ctx->ch_layout);
      ctx->ch_layout = AV_CHANNEL_LAYOUT_MONO;
      ctx->sample_fmt = AV_SAMPLE_FMT_S16;
      ctx->sample_rate = 8000;
      break;
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_MP3:
      // An MP3 at exactly 144000 bit/s skips the correction and keeps its settings.
      if (of->audio_codec == AV_CODEC_ID_MP3 && ctx->bit_rate == 144000) break;
      MCFixAudioParams(of->audio_codec, &ctx->bit_rate, &ctx->sample_rate, &channels);
      // The correction works on a plain channel count, so the layout has to be rebuilt when that
      // count changes, for example from 6 to 2.
      if (channels != ctx->ch_layout.nb_channels) {
        av_channel_layout_uninit(&ctx->ch_layout);
        av_channel_layout_default(&ctx->ch_layout, channels);
      }
      break;
    default: break;
  }
  return 0;
}

void FFmpegFile::FitVideoBitRate(AVCodecContext* ctx, const MCConvertParam& param) {
  // High frame rates are lowered by the job's factor first; then the bit
  // rate is at most width × height × frame rate × videoBitRateFactor bit/s,
  // and every rate-control value follows it.
  AVRational rate = ctx->framerate;
  // Applies strictly above 30: 60 frames/s with a factor of 0.5 become 30, and the time base
  // follows as 1/30.
  if (av_q2d(rate) > 30 && param.frameRateFactor > 0 && param.frameRateFactor < 1) {
    rate = av_mul_q(rate, av_d2q(param.frameRateFactor, 1000));
    av_reduce(&rate.num, &rate.den, rate.num, rate.den, 65535);
    ctx->framerate = rate;
    ctx->time_base = av_inv_q(rate);
  }
  const double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 25.0;
  // 1920 x 1080 at 30 frames/s with a factor of 0.125 allow 7776000 bit/s. A wish for 10000000
  // drops to that, 4000000 stays, and an unset rate takes the limit.
  const auto limit =
      static_cast<int64_t>(ctx->width * static_cast<double>(ctx->height) * fps * param.videoBitRateFactor);
  if (limit <= 0) return;
  if (ctx->bit_rate <= 0 || ctx->bit_rate > limit) ctx->bit_rate = limit;
  // The bit rate governs from here on, so fixed-quality mode is switched off.
  ctx->flags &= ~AV_CODEC_FLAG_QSCALE;
  ctx->rc_max_rate = ctx->bit_rate;
  // The buffer holds one second at the chosen rate. The field is an int, hence the clamp.
  ctx->rc_buffer_size = static_cast<int>(std::min<int64_t>(ctx->bit_rate, INT32_MAX));
  ctx->bit_rate_tolerance = static_cast<int>(std::min<int64_t>(ctx->bit_rate, INT32_MAX));
}

int FFmpegFile::AddVideoStream(FFmpegFile* input, MCConvertParam& param, const AVCodec* encoder) {
  const AVCodecContext* in = input->videoCtx_;
  const AVStream* inStream = input->GetVideoStream();
  if (in == nullptr) return 1;
  if (encoder == nullptr || inStream == nullptr) return 0;
  AVStream* st = avformat_new_stream(format_, nullptr);
  if (st == nullptr) {
    MCLogPrintf("Stream create error\n%s %d\n", __FILE__, __LINE__);
    return -1;
  }
  videoIndex_ = st->index;
  AVCodecContext* ctx = videoCtx_ = avcodec_alloc_context3(encoder);
  if (ctx == nullptr) return AVERROR(ENOMEM);
  // Clearing the lowest bit rounds down to even, so 1081 becomes 1080; 4:2:0 chroma halves both
  // directions.
  ctx->width = (param.width >= 1 ? param.width : in->width) & ~1;
  ctx->height = (param.height >= 1 ? param.height : in->height) & ~1;

  AVRational rate = in->framerate;
  const bool rateAbove1 = av_q2d(rate) > 1, streamAbove1 = av_q2d(inStream->r_frame_rate) > 1;
  // If the decoder's rate and the stream's lie on opposite sides of 1, the decoder's is taken as
  // upside down: 1/25 against 25/1 becomes 25/1.
  if (rate.num > 0 && rate.den > 0 && rateAbove1 != streamAbove1) rate = AVRational{rate.den, rate.num};
  if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
  rate = MCGetNearestFrameRate(encoder, rate);
  if (NameIs(format_->oformat, "mxf")) {
    // MXF stays between 25 and just under 100 frames/s; from 100 up the rate becomes 50.
    if (av_q2d(rate) < 25) rate = AVRational{25, 1};
    else if (av_q2d(rate) >= 100) rate = AVRational{50, 1};
  }
  ctx->framerate = rate;
  ctx->time_base = av_inv_q(rate);

  // Three cases: a positive value is used as bit/s, a negative one copies the source's rate, and 0
  // encodes by quality with the quantizer held between 5 and 20.
  if (param.videoBitRate > 0) {
    ctx->bit_rate = param.videoBitRate;
  } else if (param.videoBitRate < 0) {
    ctx->bit_rate = in->bit_rate;
  } else {
    ctx->qmin = 5;
    ctx->qmax = 20;
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
  }
  ctx->chroma_sample_location = in->chroma_sample_location;
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  AVDictionary* options = nullptr;
  // Options an encoder does not know are left in the dictionary by avcodec_open2 and do not make
  // it fail, so one set serves many encoders.
  av_dict_set(&options, "preset", "fast", 0);
  av_dict_set(&options, "tune", "zerolatency", 0);
  av_dict_set(&options, "threads", "auto", 0);
  // Only when the job sets neither side does the frame grow to hold the turned picture: 1920 x
  // 1080 with a rotate tag of 90 becomes 1080 x 1920.
  if (param.width < 0 && param.height < 0) {
    const AVDictionaryEntry* rotate = av_dict_get(inStream->metadata, "rotate", nullptr, 0);
    const double a = rotate ? std::atof(rotate->value) * M_PI / 180.0 : 0.0;
    const int w = ctx->width, h = ctx->height;
    ctx->width = static_cast<int>(std::fabs(std::cos(a) * w) + std::fabs(std::sin(a) * h));
    ctx->height = static_cast<int>(std::fabs(w * std::sin(a)) + std::fabs(h * std::cos(a)));
  }
  // Needs the final frame size, so it follows the rotation. The codec cases below may still raise
  // the frame rate or replace the bit rate.
  if (param.videoBitRateFactor < 1.0f) FitVideoBitRate(ctx, param);
  switch (encoder->id) {
    case AV_CODEC_ID_MPEG1VIDEO:
      // Can lift a rate that FitVideoBitRate has just lowered, for example from 20 to 24; the time
      // base is derived again.
      ctx->framerate = ReducedAtLeast24(ctx->framerate);
      ctx->time_base = av_inv_q(ctx->framerate);
      ctx->rc_max_available_vbv_use = 7995392.0f;
      ctx->mb_decision = 2;
      if (param.videoBitRateFactor == 1.0f) {
        // Constant rate from the frame size: 640 x 480 gives 1536000 bit/s. With a factor below 1
        // the values from FitVideoBitRate stay.
        const int64_t r = static_cast<int64_t>(ctx->width) * ctx->height / 2 * 10;
        ctx->bit_rate = ctx->rc_min_rate = ctx->rc_max_rate = r;
        ctx->bit_rate_tolerance = ctx->rc_buffer_size = ctx->rc_initial_buffer_occupancy = static_cast<int>(r);
      }
      break;
    case AV_CODEC_ID_MPEG2VIDEO:
      ctx->max_b_frames = ctx->has_b_frames = 0;
      ctx->rc_max_available_vbv_use = 7995392.0f;
      break;
    case AV_CODEC_ID_MPEG4:
      ctx->framerate = ReducedAtLeast24(ctx->framerate);
      ctx->time_base = av_inv_q(ctx->framerate);
      break;
    case AV_CODEC_ID_MSMPEG4V3: ctx->mb_decision = 2; break;
    case AV_CODEC_ID_H264:
      ctx->qcompress = 0.5f;
      if (param.hwEncode) {
        ctx->flags &= ~AV_CODEC_FLAG_QSCALE;
        ctx->qmin = ctx->qmax = -1;
        // Hardware H.264 takes its rate from the picture instead of the choice made above: 1920 x
        // 1080 at 25 frames/s gives 10368000 bit/s.
        ctx->bit_rate = static_cast<int64_t>(av_q2d(ctx->framerate) * ctx->width * ctx->height / 5);
        ctx->max_b_frames = ctx->has_b_frames = 0;
      }
      break;
    case AV_CODEC_ID_GIF: av_dict_set(&options, "gifflags", "+transdiff", 0); break;
    case AV_CODEC_ID_VP9:
      // Starts the options afresh, so that tune and threads are not passed to VP9.
      av_dict_free(&options);
      av_dict_set(&options, "preset", "fast", 0);
      break;
    default: break;
  }
  // No list counts as accepting YUV 4:2:0; otherwise the encoder's first listed format is used
  // when 4:2:0 is not in it.
  bool listsYuv420 = encoder->pix_fmts == nullptr;
  for (const AVPixelFormat* p = encoder->pix_fmts; p && *p != AV_PIX_FMT_NONE; ++p)
    listsYuv420 |= *p == AV_PIX_FMT_YUV420P;
  ctx->pix_fmt = listsYuv420 ? AV_PIX_FMT_YUV420P : encoder->pix_fmts[0];
  GlobalHeaderIfNeeded(format_, ctx);
  st->avg_frame_rate = ctx->framerate;
  st->time_base = ctx->time_base;
  int rc = avcodec_open2(ctx, encoder, &options);
  av_dict_free(&options);
  if (rc < 0) {
    MCLogPrintf("can't open videocodectx\n%s %d\n", __FILE__, __LINE__);
    return rc;
  }
  rc = avcodec_parameters_from_context(st->codecpar, ctx);
  if (rc < 0) return rc;
  for (int i = 0; i < ctx->nb_coded_side_data; ++i) {
    const AVPacketSideData& sd = ctx->coded_side_data[i];
    // The stream owns the new buffer, so the data is copied, not shared. Running out of memory
    // here ends the copying but not the output.
    uint8_t* copy = av_stream_new_side_data(st, sd.type, sd.size);
    if (copy == nullptr) break;
    std::memcpy(copy, sd.data, sd.size);
  }
  return 0;
}

// Returns 1 when the input has no subtitle decoder, and 0 without a stream when the container
// takes no subtitles. CreateOutput treats neither as a failure, but a missing encoder is one.
int FFmpegFile::AddSubtitleStream(FFmpegFile* input, MCConvertParam& param) {
  if (input->subtitleCtx_ == nullptr) return 1;
  const AVCodecID id = format_->oformat->subtitle_codec;
  const AVStream* inStream = input->GetSubtitleStream();
  if (id == AV_CODEC_ID_NONE || inStream == nullptr) return 0;
  const AVCodec* encoder = avcodec_find_encoder(id);
  if (encoder == nullptr) {
    MCLogPrintf("can't found VideoStream encode\n%s %d\n", __FILE__, __LINE__);
    return -1;
  }
  AVStream* st = avformat_new_stream(format_, nullptr);
  if (st == nullptr) {
    MCLogPrintf("Stream create error\n%s %d\n", __FILE__, __LINE__);
    return -1;
  }
  subtitleIndex_ = st->index;
  AVCodecContext* ctx = subtitleCtx_ = avcodec_alloc_context3(encoder);
  if (ctx == nullptr) return AVERROR(ENOMEM);
  // Relies on the video stream having been added before; without one the size is left unset.
  if (videoCtx_ != nullptr) {
    ctx->width = (param.width > 0 ? param.width : videoCtx_->width) & ~1;
    ctx->height = (param.height > 0 ? param.height : videoCtx_->height) & ~1;
  }
  ctx->time_base = inStream->time_base;
  ctx->framerate = inStream->time_base;
  st->time_base = inStream->time_base;
  if (input->subtitleCtx_->subtitle_header_size > 0) {
    // Text subtitle encoders need the style header before they open. The extra zeroed byte ends
    // the text and is not counted in the size; the codec context frees the buffer.
    ctx->subtitle_header = static_cast<uint8_t*>(av_mallocz(input->subtitleCtx_->subtitle_header_size + 1));
    if (ctx->subtitle_header != nullptr) {
      std::memcpy(ctx->subtitle_header, input->subtitleCtx_->subtitle_header,
                  input->subtitleCtx_->subtitle_header_size);
      ctx->subtitle_header_size = input->subtitleCtx_->subtitle_header_size;
    }
  }
  GlobalHeaderIfNeeded(format_, ctx);
  const int rc = avcodec_open2(ctx, encoder, nullptr);
  if (rc < 0) {
    MCLogPrintf("can't open videocodectx\n%s %d\n", __FILE__, __LINE__);
    return rc;
  }
  return avcodec_parameters_from_context(st->codecpar, ctx);
}

// param is a copy, so the tags merged in here do not reach the caller's job. Call it before
// WriteHeader, since muxers commonly write the tags with the header.
bool FFmpegFile::WriteOutputTags(FFmpegFile* input, MCConvertParam param) {
  if (format_ == nullptr || input == nullptr || input->format_ == nullptr) return false;
  param.tags.ReadTags(input->format_->metadata, false);
  const AVStream* inAudio = input->GetAudioStream();
  // Ogg keeps its tags on the sound stream rather than on the container, so they are read from
  // there too.
  if (GetFileExtW(input->path_) == L"ogg" && inAudio != nullptr) param.tags.ReadTags(inAudio->metadata, false);
  AVDictionary* dict = param.tags.WriteTags(MCSupportsTags(path_));
  int rc = av_dict_copy(&format_->metadata, dict, 0);
  av_dict_free(&dict);
  AVStream* outAudio = GetAudioStream();
  if (rc >= 0 && inAudio != nullptr && outAudio != nullptr) {
    // Adds the source stream's tags without replacing any that the output stream already has.
    rc = av_dict_copy(&outAudio->metadata, inAudio->metadata, AV_DICT_DONT_OVERWRITE);
  }
  return rc >= 0;
}
