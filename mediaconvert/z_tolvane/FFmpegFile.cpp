/*
 * Opens a media file for decoding, gathers its facts into an MCMedia, and wraps packet reading and
 * writing on one FFmpeg context. Open runs OpenInput, which picks at most one stream of each kind
 * and opens the wanted decoders, then BuildMedia, which reads the chosen streams and lets
 * MediaInfo replace implausible figures. The context and the chosen indexes are shared state, and
 * the stream getters yield null once the context is gone. The same class serves outputs,
 * recognised by a context without an iformat; there the header must precede the packets and the
 * trailer must follow them.
 */
#include "z_tolvane/FFmpegFile.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>

extern "C" {
#include <libavutil/display.h>
}

#include "base/CodePage.h"
#include "base/FileNaming.h"
#include "mediaconvert/MCCodecCaps.h"
#include "mediaconvert/MCDeMuxer.h"
#include "mediaconvert/MCLog.h"
#include "mediaconvert/MCMediaInfo.h"

namespace {

// A stream "without a first timestamp": a cover picture, or a stream whose
// start is unknown. A later stream with timestamps replaces it.
bool LacksFirstTimestamp(const AVStream* s) {
  return (s->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 || s->start_time == AV_NOPTS_VALUE;
}

// Rounds to whole milliseconds first: 450450 ticks of 1/90000 s become 5005 ms, then 5.005 s. An
// unknown duration is a huge negative tick count and comes out as 0.
double StreamSeconds(const AVStream* s) {
  const double seconds = static_cast<double>(av_rescale_q(s->duration, s->time_base, AVRational{1, 1000})) / 1000.0;
  return seconds < 0 ? 0.0 : seconds;
}

void CopyMetadata(const AVDictionary* dict, std::map<std::string, std::string>& out) {
  // Passing the previous entry back makes av_dict_get resume after it. A key that occurs twice
  // keeps its later value in the map.
  const AVDictionaryEntry* e = nullptr;
  while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) out[e->key] = e->value;
}

}  // namespace

FFmpegFile::~FFmpegFile() {
  FreeDecoders();
  if (format_ != nullptr && format_->nb_streams > 0) {
    if (format_->iformat != nullptr) {
      avformat_close_input(&format_);
    } else {
      // An output's I/O handle is not released with its context, so it is closed first; after
      // CommitOutput or AbandonOutput it is already null and this does nothing. The outputFile_
      // member is destroyed after this body, hence after the close.
      if (!(format_->oformat && (format_->oformat->flags & AVFMT_NOFILE))) avio_closep(&format_->pb);
      avformat_free_context(format_);
      format_ = nullptr;
    }
  } else if (format_ != nullptr) {
    if (format_->iformat != nullptr) avformat_close_input(&format_);
    else avformat_free_context(format_);
  }
}

void FFmpegFile::FreeDecoders() {
  // Each call accepts null and nulls its pointer, so decoders that were not opened need no test.
  avcodec_free_context(&videoCtx_);
  avcodec_free_context(&audioCtx_);
  avcodec_free_context(&subtitleCtx_);
}

AVStream* FFmpegFile::StreamAt(int index) const {
  // An index of -1 means no such stream was chosen. The format_ test matters after CloseInput,
  // which leaves the indexes as they were.
  if (format_ == nullptr || index < 0 || index >= static_cast<int>(format_->nb_streams)) return nullptr;
  return format_->streams[index];
}

MCMedia* FFmpegFile::Open(const char* path, bool openAudio, bool openVideo) {
  // Set before the path check, so a null path reports AVERROR(EINVAL) rather than the result of an
  // earlier call.
  openError_ = AVERROR(EINVAL);
  if (path == nullptr) return nullptr;
  // Stored before the probe because BuildMedia takes the file size and the MediaInfo figures from
  // path_; OpenInput does not set it.
  path_ = WStringFromUtf8(path);
  openError_ = OpenInput(path, openAudio, openVideo);
  if (openError_ != 0) return nullptr;
  return BuildMedia();
}

int FFmpegFile::OpenInput(const char* path, bool openAudio, bool openVideo) {
  AVFormatContext* ctx = avformat_alloc_context();
  if (ctx == nullptr) return AVERROR(ENOMEM);
  int rc = avformat_open_input(&ctx, path, nullptr, nullptr);
  // avformat_open_input frees the context itself on failure, so there is nothing to release and
  // format_ is left untouched.
  if (rc < 0) {
    MCLogPrintf("create input error \n%s %d\n", __FILE__, __LINE__);
    return rc;
  }
  format_ = ctx;
  const AVCodec* audioCodec = nullptr;
  const AVCodec* videoCodec = nullptr;
  const AVCodec* subtitleCodec = nullptr;
  AVCodecContext* audio = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* subtitle = nullptr;
  // Error exit for the rest of the function. ctx and format_ are the same object, so ctx dangles
  // after this and the caller must return at once.
  auto fail = [&](int code) {
    avcodec_free_context(&audio);
    avcodec_free_context(&video);
    avcodec_free_context(&subtitle);
    avformat_close_input(&format_);
    audioIndex_ = videoIndex_ = subtitleIndex_ = -1;
    return code;
  };

  rc = avformat_find_stream_info(ctx, nullptr);
  if (rc < 0) {
    MCLogPrintf("without input stream in the video \n%s %d\n", __FILE__, __LINE__);
    return fail(rc);
  }
  if (ctx->iformat != nullptr && ctx->iformat->name != nullptr) {
    // Runs before the streams are chosen and the decoders opened, so both see whatever the fixer
    // changed in the context. The fixer is owned here.
    MCFmtBugfixerRegistry registry;
    if (IFmtBugfixer* fixer = registry.Create(ctx->iformat->name)) {
      fixer->Fix(ctx);
      delete fixer;
    }
  }

  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    AVStream* s = ctx->streams[i];
    switch (s->codecpar->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        // With a cover picture as stream 0 and a film starting at 0 as stream 1, the index moves
        // from 0 to 1; between two streams with timestamps the first stays. Index and decoder are
        // replaced together, so they describe the same stream.
        if (videoIndex_ < 0 || (LacksFirstTimestamp(ctx->streams[videoIndex_]) && !LacksFirstTimestamp(s))) {
          videoIndex_ = static_cast<int>(i);
          videoCodec = avcodec_find_decoder(s->codecpar->codec_id);
          // Without a decoder the stream's facts still stand; only a caller
          // that asked to decode the picture has lost something.
          if (videoCodec == nullptr && openVideo) {
            MCLogPrintf("can't create vcodec \n%s %d\n", __FILE__, __LINE__);
            return fail(AVERROR_DECODER_NOT_FOUND);
          }
        }
        break;
      case AVMEDIA_TYPE_AUDIO:
        if (audioIndex_ < 0 || (LacksFirstTimestamp(ctx->streams[audioIndex_]) && !LacksFirstTimestamp(s))) {
          audioIndex_ = static_cast<int>(i);
          audioCodec = avcodec_find_decoder(s->codecpar->codec_id);
          if (audioCodec == nullptr) {
            MCLogPrintf("can't create acodec \n%s %d\n", __FILE__, __LINE__);
            return fail(AVERROR_DECODER_NOT_FOUND);
          }
        }
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        if (subtitleIndex_ < 0) {
          subtitleCodec = avcodec_find_decoder(s->codecpar->codec_id);
          // The index is set only once a decoder is found, so an undecodable subtitle stream is
          // passed over and the next one gets its turn.
          if (subtitleCodec != nullptr) subtitleIndex_ = static_cast<int>(i);
          else MCLogPrintf("can't create acodec \n%s %d\n", __FILE__, __LINE__);
        }
        break;
      default: break;
    }
  }

  if (audioCodec != nullptr && openAudio) {
    AVStream* s = ctx->streams[audioIndex_];
    audio = avcodec_alloc_context3(audioCodec);
    if (audio == nullptr) {
      MCLogPrintf("can't create audioctx \n%s %d\n", __FILE__, __LINE__);
      return fail(AVERROR(ENOMEM));
    }
    if ((rc = avcodec_parameters_to_context(audio, s->codecpar)) < 0) {
      MCLogPrintf("copy context error\n%s %d\n", __FILE__, __LINE__);
      return fail(rc);
    }
    // At 48000 Hz a tick is 1/48000 s. An unknown rate gives 1/1 instead of a zero denominator.
    audio->pkt_timebase = AVRational{1, audio->sample_rate > 0 ? audio->sample_rate : 1};
    if ((rc = avcodec_open2(audio, audioCodec, nullptr)) < 0) {
      av_log(nullptr, AV_LOG_ERROR, "Cannot open audio decoder\n");
      return fail(rc);
    }
  }
  if (videoCodec != nullptr && openVideo) {
    AVStream* s = ctx->streams[videoIndex_];
    video = avcodec_alloc_context3(videoCodec);
    if (video == nullptr) {
      MCLogPrintf("can't create videoctx\n%s %d\n", __FILE__, __LINE__);
      return fail(AVERROR(ENOMEM));
    }
    if ((rc = avcodec_parameters_to_context(video, s->codecpar)) < 0) {
      MCLogPrintf("copy context error\n%s %d\n", __FILE__, __LINE__);
      return fail(rc);
    }
    // AddVideoStream starts from this rate when it models an output on this input.
    video->framerate = av_guess_frame_rate(ctx, s, nullptr);
    if ((rc = avcodec_open2(video, videoCodec, nullptr)) < 0) {
      av_log(nullptr, AV_LOG_ERROR, "Cannot open video decoder\n%s %d\n", __FILE__, __LINE__);
      return fail(rc);
    }
  }
  // No flag governs subtitles: the decoder is opened whenever a decodable stream was found.
  if (subtitleCodec != nullptr && subtitleIndex_ >= 0) {
    AVStream* s = ctx->streams[subtitleIndex_];
    subtitle = avcodec_alloc_context3(subtitleCodec);
    if (subtitle == nullptr) {
      MCLogPrintf("can't create subtitilectx\n%s %d\n", __FILE__, __LINE__);
      return fail(AVERROR(ENOMEM));
    }
    if ((rc = avcodec_parameters_to_context(subtitle, s->codecpar)) < 0) {
      MCLogPrintf("copy context error\n%s %d\n", __FILE__, __LINE__);
      return fail(rc);
    }
    if ((rc = avcodec_open2(subtitle, subtitleCodec, nullptr)) < 0) {
      av_log(nullptr, AV_LOG_ERROR, "Cannot open video decoder\n%s %d\n", __FILE__, __LINE__);
      return fail(rc);
    }
  }
  // Ownership passes to the members only now that nothing can fail any more; from here
  // FreeDecoders releases them.
  audioCtx_ = audio;
  videoCtx_ = video;
  subtitleCtx_ = subtitle;
  return 0;
}

// Reads the container and stream parameters, not the decoders, so it works when neither audio nor
// video was opened for decoding. The caller owns the result, which without a context holds just
// the path and size.
MCMedia* FFmpegFile::BuildMedia() const {
  auto* media = new MCMedia();
  media->path = path_;
  struct stat st {};
  const std::string narrowPath = Utf8FromWString(path_);
  if (!narrowPath.empty() && stat(narrowPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    media->size = static_cast<uint64_t>(st.st_size);
  }
  if (format_ == nullptr) return media;
  // The container counts in microseconds, so 12500000 is 12.5 s. An unknown duration turns into a
  // huge negative number here, which the last check of this method catches.
  auto containerSeconds = [this]() { return static_cast<double>(format_->duration) / 1000000.0; };
  media->duration = containerSeconds();
  if (format_->iformat != nullptr && format_->iformat->name != nullptr) {
    std::wstring name = WStringFromUtf8(format_->iformat->name);
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    media->formatName = name;
    // One demuxer can carry several names separated by commas, such as "mov,mp4,m4a";
    // ExtensionMatchesFormat later compares against the single, lower-case parts.
    media->formatNames = MCSplitString(name, L",");
    media->tags.SetFormats(format_->iformat->name);
  }
  if (format_->metadata != nullptr) media->tags.ReadTags(format_->metadata, true);

  if (const AVStream* a = GetAudioStream()) {
    media->hasAudio = 1;
    media->audio.channels = a->codecpar->ch_layout.nb_channels;
    media->audio.sampleRate = a->codecpar->sample_rate;
    media->audio.codecId = a->codecpar->codec_id;
    media->audio.bitRate = static_cast<double>(a->codecpar->bit_rate) / 1000.0;
    media->audio.duration = StreamSeconds(a);
    media->audio.timeBaseNum = a->time_base.num;
    media->audio.timeBaseDen = a->time_base.den;
    media->tags.ReadTags(a->metadata, true);
    media->duration = containerSeconds();
    CopyMetadata(a->metadata, media->audio.metadata);
  }
  if (AVStream* v = GetVideoStream()) {
    media->hasVideo = 1;
    media->video.codecName = WStringFromUtf8(avcodec_get_name(v->codecpar->codec_id));
    media->video.width = v->codecpar->width;
    media->video.height = v->codecpar->height;
    media->video.sizeText = std::to_wstring(v->codecpar->width) + L"x" + std::to_wstring(v->codecpar->height);
    media->video.duration = StreamSeconds(v);
    const AVRational rate = MCFixFrameRate(v, av_guess_frame_rate(format_, v, nullptr));
    media->video.frameRateNum = rate.num;
    media->video.frameRateDen = rate.den;
    // Ten seconds at 30000/1001 give 299.7, stored as 299. Without a rate or a duration the count
    // is not set.
    if (v->r_frame_rate.den != 0 && media->video.duration > 0) {
      media->video.frameCount =
          static_cast<uint64_t>(media->video.duration / v->r_frame_rate.den * v->r_frame_rate.num);
    }
    media->video.bitRate = v->codecpar->bit_rate / 1000;
    media->video.timeBaseNum = v->time_base.num;
    media->video.timeBaseDen = v->time_base.den;
    media->video.codecId = v->codecpar->codec_id;
    CopyMetadata(v->metadata, media->video.metadata);
  }
  if (GetSubtitleStream() != nullptr) media->hasSubtitle = 1;

  // One stream cannot need more than the whole file, so a rate above the container's is as suspect
  // as a missing one. If the container's rate is 0, both streams' rates are looked up again.
  const int64_t containerKbps = format_->bit_rate / 1000;
  if (media->hasAudio && (media->audio.bitRate <= 0 || media->audio.bitRate > static_cast<double>(containerKbps))) {
    // MediaInfo's figure replaces an implausible one; without the library
    // FFmpeg's own value stays rather than becoming 0.
    if (MCMediaInfoAvailable()) media->audio.bitRate = MCMediaInfoAudioBitRate(path_);
  }
  if (media->hasVideo && !(media->video.bitRate > 0 && media->video.bitRate <= containerKbps)) {
    const int32_t corrected = MCMediaInfoVideoBitRate(path_);
    // With no MediaInfo figure the container's rate stands in, as an upper bound for the picture.
    media->video.bitRate = corrected > 0 ? corrected : containerKbps;
  }
  if (media->duration <= 0) {
    const double corrected = MCMediaInfoDuration(path_);
    // Once the library is there its answer is taken even when it is 0, and it overwrites the
    // stream durations too.
    if (corrected > 0 || MCMediaInfoAvailable()) {
      media->duration = corrected;
      media->audio.duration = corrected;
      media->video.duration = corrected;
    } else {
      // FFmpeg's "unknown" would read as a huge negative length.
      media->duration = 0.0;
    }
  }
  return media;
}

// False means end of file as well as a read error. The caller must unreference each packet it
// receives.
bool FFmpegFile::ReadPacket(AVPacket* packet) {
  if (format_ == nullptr || packet == nullptr) return false;
  return av_read_frame(format_, packet) >= 0;
}

// The muxer takes over the packet's data and leaves the packet blank, also on failure. A null
// packet is let through because it flushes the interleaving queue.
bool FFmpegFile::WritePacket(AVPacket* packet) {
  if (format_ == nullptr) return false;
  return av_interleaved_write_frame(format_, packet) >= 0;
}

// Call it once the streams exist. The muxer may change their time bases here, so packet times must
// be scaled to the values found afterwards. Success can be 0 or a positive code, hence the >=
// test.
bool FFmpegFile::WriteHeader() {
  if (format_ == nullptr) return false;
  return avformat_write_header(format_, nullptr) >= 0;
}

// Writes out packets still queued, so it must run after WriteHeader succeeded and before
// CommitOutput closes the file.
bool FFmpegFile::WriteTrailer() {
  if (format_ == nullptr) return false;
  return av_write_trailer(format_) == 0;
}

bool FFmpegFile::FlushVideoDecoder() {
  if (format_ == nullptr || videoCtx_ == nullptr) return false;
  avcodec_flush_buffers(videoCtx_);
  return true;
}

// Leaves the decoders open until the object goes; ReadPacket and the stream getters then report
// nothing.
void FFmpegFile::CloseInput() {
  if (format_ != nullptr && format_->iformat != nullptr && format_->nb_streams > 0) avformat_close_input(&format_);
}

std::string FFmpegFile::GetRotateTag() const {
  const AVStream* v = GetVideoStream();
  if (v == nullptr) return std::string();
  const AVDictionaryEntry* e = av_dict_get(v->metadata, "rotate", nullptr, 0);
  return e ? e->value : std::string();
}

void FFmpegFile::CheckDisplayRotation() const {
  const AVStream* v = GetVideoStream();
  if (v == nullptr) return;
  const uint8_t* matrix = av_stream_get_side_data(v, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  double angle = matrix ? -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix)) : 0.0;
  // Brings the clockwise angle into the range -0.9 up to 359.1: -90 becomes 270, and 359.5 becomes
  // -0.5, so a tiny deviation from a full turn stays near 0.
  angle -= 360 * std::floor(angle / 360 + 0.0025);
  // Up to 2 degrees off a quarter turn is tolerated: 91.5 passes, 45 is logged. Nothing but the
  // log is affected.
  if (std::fabs(angle - 90 * std::round(angle / 90)) > 2) {
    av_log(nullptr, AV_LOG_WARNING, "Odd rotation angle.\n");
  }
}

bool MCMedia::ExtensionMatchesFormat() const {
  std::wstring ext = GetFileExtW(path);
  for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towlower(c));
  // Maps extensions that differ from the demuxer's name for the same content, so a .wma file
  // matches "asf".
  if (ext == L"m4r") ext = L"m4a";
  else if (ext == L"wma") ext = L"asf";
  else if (ext == L"aifc") ext = L"aiff";
  else if (ext == L"mp2") ext = L"mp3";
  for (const std::wstring& name : formatNames) {
    if (name == ext) return true;
  }
  return false;
}

int64_t MCMedia::MsToStreamTime(int64_t ms, int selector) const {
  // A negative selector means sound, 0 and above the picture. With a 1/48000 time base 1500 ms
  // become 72000 ticks; an unset time base gives 0 rather than a division by zero.
  const AVRational tb = selector < 0 ? AVRational{audio.timeBaseNum, audio.timeBaseDen}
                                     : AVRational{video.timeBaseNum, video.timeBaseDen};
  if (tb.num == 0 || tb.den == 0) return 0;
  return av_rescale_q(ms, AVRational{1, 1000}, tb);
}
