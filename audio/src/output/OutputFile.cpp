#include "audio/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "audio/AudioFormatTable.h"
#include "audio/EncoderSettings.h"
#include "../AudioLog.h"
#include "KeptRecordings.h"
#include "Mp4Layout.h"
#include "RecordingFileGuard.h"
#include "base/CodePage.h"
#include "base/ExclusiveFile.h"
#include "base/FileNaming.h"
#include "base/FolderOps.h"
#include "recorder-api/OutputCall.h"
#include "mediaconvert/MCCodecCaps.h"
#include "mediaconvert/MCMediaTags.h"
#include "win32/windows.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

const wchar_t* const kTextNoContainer = L"无法创建文件格式。";
const wchar_t* const kTextNoStream = L"文件创建音频数据流失败。";
const wchar_t* const kTextDiskFull = L"磁盘空间不足。";
const wchar_t* const kTextFolderRemoved = L"输出目录已被删除，录制已停止。";
const wchar_t* const kTextKeptElsewhere = L"输出目录中的文件名被他人取走，录音已保存到：";

namespace {

// Rates at or above this are refused before any encoder is asked.
constexpr double kRateLimit = 2959500.9024;

std::wstring AvErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(error, text, sizeof text);
  return Utf8ToWide(text);
}

std::wstring JoinFolder(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  const wchar_t last = folder.back();
  return (last == L'/' || last == L'\\') ? folder + name : folder + L"/" + name;
}

// Planar float where the encoder takes it: the mix is made in float, and the
// encoder is then fed without a conversion on either side of the mixer
// (libmp3lame lists 32-bit integers first). Otherwise its first format.
AVSampleFormat PickSampleFormat(const AVCodec* codec) {
  if (!codec->sample_fmts) return AV_SAMPLE_FMT_FLTP;
  for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
    if (*f == AV_SAMPLE_FMT_FLTP) return *f;
  return codec->sample_fmts[0];
}

// Nothing was written into the file claimed for a recording: an empty file
// would only look like one. Only while the name still holds that file: in
// a shared folder it may stand for someone else's by now.
void RemoveClaimedFile(const std::string& systemPath, int fd) {
  struct stat info {};
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && base::NameHoldsFile(systemPath, fd))
    unlink(systemPath.c_str());
}

// The folder part of a system path ("." for a bare name).
std::string FolderOf(const std::string& systemPath) {
  const size_t slash = systemPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : systemPath.substr(0, slash);
}

std::wstring FileNameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The ringtone extension (m4r) takes the mp4 muxer under its iPod name; the
// others select theirs by the extension.
const char* MuxerFor(const std::wstring& path) { return GetFormatIdByPath(path.c_str()) == 6 ? "ipod" : nullptr; }

}  // namespace

std::wstring MakeRecordingFileName(const SYSTEMTIME& t, const std::wstring& extension) {
  wchar_t name[64];
  std::swprintf(name, 64, L"%d-%02d-%02d__%02d-%02d-%02d-%04d.", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond, t.wMilliseconds);
  return name + extension;
}

namespace {

// Past this length a WAV's 32-bit RIFF size cannot count its bytes, and the
// muxer writes the file as RF64 (see RecordingMuxerOptions).
bool IsRf64Length(const AVOutputFormat* format, int64_t length) {
  return std::strcmp(format->name, "wav") == 0 && length - 8 > int64_t{UINT32_MAX};
}

}  // namespace

bool IsDiskFullError(int error) { return error == AVERROR(ENOSPC) || error == AVERROR(EDQUOT); }

AVFormatContext* CreateOutputContext(const std::string& systemPath, int fd, const char* muxer) {
  AVFormatContext* context = nullptr;
  if (avformat_alloc_output_context2(&context, nullptr, muxer, systemPath.c_str()) < 0 || !context) return nullptr;
  // FFmpeg opens the file claimed, through the descriptor's name: the
  // recording's own name may be another user's link by now. A muxer that
  // opens its output again reaches the same file by the same way.
  const std::string held = base::DescriptorPath(fd);
  if (avio_open(&context->pb, held.c_str(), AVIO_FLAG_WRITE) < 0) {
    avformat_free_context(context);
    return nullptr;
  }
  av_free(context->url);
  context->url = av_strdup(held.c_str());
  return context;
}

COutputFile::COutputFile() : guard_(std::make_unique<CRecordingFileGuard>()) {}

COutputFile::~COutputFile() { Close(); }

int COutputFile::OpenForRecord(const CArgOutput& settings, const SYSTEMTIME* nameTime) {
  settings_ = settings;
  CreateFolderChain(settings_.output_dir);  // makes only what is missing
  if (!settings_.output_file.empty()) return Open(settings_.output_file);

  const CAudioFormat format = GetFormatById(settings_.output_format);
  SYSTEMTIME now{};
  if (nameTime) now = *nameTime;
  else GetLocalTime(&now);
  return Open(JoinFolder(settings_.output_dir, MakeRecordingFileName(now, format.extension.c_str())));
}

int COutputFile::LogError(const wchar_t* what, int error) {
  WriteLine(std::wstring(what) + AvErrorText(error));
  return error;
}

AVCodecContext* COutputFile::CreateEncoder(const AVCodec* codec) {
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) return nullptr;
  EncoderRequest request;
  request.codecId = codec->id;
  request.sampleRate = settings_.output_samplerate;
  request.channels = settings_.output_channel;
  request.quality = settings_.output_quality;
  const EncoderSetup setup = MakeEncoderSetup(request);
  context->codec_id = codec->id;
  context->codec_type = AVMEDIA_TYPE_AUDIO;
  context->sample_fmt = PickSampleFormat(codec);
  context->sample_rate = setup.sampleRate;
  context->bit_rate = setup.bitRate;
  av_channel_layout_default(&context->ch_layout, setup.channels);
  if (setup.qscale) {
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = setup.globalQuality;
  }
  if (setup.compressionLevel >= 0) context->compression_level = setup.compressionLevel;
  return context;
}

int COutputFile::FitEncoderParams(AVCodecContext* context) {
  int rate = context->sample_rate;
  int channels = context->ch_layout.nb_channels;
  int64_t bitRate = context->bit_rate;
  FitToEncoder(context->codec, container_ ? container_->oformat->audio_codec : context->codec_id, &bitRate, &rate,
               &channels);
  context->sample_rate = rate;
  context->bit_rate = bitRate;
  av_channel_layout_uninit(&context->ch_layout);
  av_channel_layout_default(&context->ch_layout, channels);
  return 0;
}

void COutputFile::Discard() {
  if (encoder_) avcodec_free_context(&encoder_);
  if (container_) {
    avio_closep(&container_->pb);
    avformat_free_context(container_);
    container_ = nullptr;
    RemoveClaimedFile(systemPath_, guard_->Descriptor());
  }
  ReleaseFile();
  stream_ = nullptr;
  headerWritten_ = false;
  unhanded_ = false;
}

namespace {

// The ASF muxer pads every packet to its packet size (3200 bytes unless
// told) and starts a new packet for each WMA block: one block of 1857
// bytes (320 kbit/s at 44100 Hz) per 3200-byte packet made the file 70 %
// larger than its bit rate. A packet one block and its headers long
// carries the bit rate the window shows.
void FitAsfPackets(AVFormatContext* container, const AVCodecContext* encoder) {
  if (!container || !encoder || encoder->block_align <= 0 || !container->priv_data) return;
  if (std::strcmp(container->oformat->name, "asf") != 0) return;
  constexpr int kHeaders = 28;  // packet and payload headers of one block
  av_opt_set_int(container->priv_data, "packet_size", std::max(100, encoder->block_align + kHeaders), 0);
}

// The last frame of a recording is usually short. An encoder of fixed
// frames that takes no short last frame (mp2, ac3, wma) gets it filled up
// with silence here rather than by FFmpeg, which would then refuse the
// frames of silence that push out what such an encoder still holds (see
// PushOutHeldBack). Null when the frame goes as it is, or on no memory,
// where sending it as it is lets FFmpeg fill it up.
AVFrame* PaddedToFrameSize(const AVCodecContext* encoder, const AVFrame* frame) {
  const int caps = encoder->codec ? encoder->codec->capabilities : 0;
  if (encoder->frame_size <= 0 || frame->nb_samples >= encoder->frame_size ||
      (caps & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)))
    return nullptr;
  AVFrame* padded = av_frame_alloc();
  if (!padded) return nullptr;
  padded->format = frame->format;
  padded->sample_rate = frame->sample_rate;
  padded->nb_samples = encoder->frame_size;
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const int channels = frame->ch_layout.nb_channels;
  if (av_channel_layout_copy(&padded->ch_layout, &frame->ch_layout) < 0 || av_frame_get_buffer(padded, 0) < 0 ||
      av_samples_copy(padded->extended_data, frame->extended_data, 0, 0, frame->nb_samples, channels, format) < 0 ||
      av_samples_set_silence(padded->extended_data, frame->nb_samples, encoder->frame_size - frame->nb_samples,
                             channels, format) < 0)
    av_frame_free(&padded);
  return padded;
}

// A frame of silence in the encoder's format.
AVFrame* SilentFrame(const AVCodecContext* encoder) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return nullptr;
  frame->format = encoder->sample_fmt;
  frame->sample_rate = encoder->sample_rate;
  frame->nb_samples = encoder->frame_size;
  if (av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0 ||
      av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, frame->ch_layout.nb_channels,
                             encoder->sample_fmt) < 0)
    av_frame_free(&frame);
  return frame;
}

}  // namespace

int COutputFile::Open(const std::wstring& path) {
  Close();
  nextPts_ = 0;
  audioSamples_ = 0;
  primedSamples_ = 0;
  path_ = path;
  systemPath_.clear();
  writtenFile_ = {};
  WriteLine(L"");

  // Two recordings named in the same millisecond (a clock set back, two
  // opens in one millisecond) must not truncate each other: a name in use
  // keeps the form and gets a counter before the extension, as every
  // unique name of the program does: 2024-03-05__14-07-09-0042(0).mp3.
  // The recording's listener knows the name before the file exists: a
  // kill as it is made leaves no file nobody knows of. The file comes back
  // open, and everything is written through that.
  ClaimAnnouncer announce;
  if (IOutputCall* call = settings_.output_call)
    announce = [call](const std::wstring& name, bool notMade) { call->OnFileNaming(name, notMade); };
  const ClaimedFileName claimed = ClaimFileNameForWriting(path, announce);
  if (claimed.fd >= 0) {
    path_ = claimed.name;
    systemPath_ = claimed.systemPath;
    guard_->Adopt(claimed.fd);
    // Held to tell a removed folder from a removed file.
    folderFd_ = open(FolderOf(systemPath_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  container_ = systemPath_.empty() ? nullptr : CreateOutputContext(systemPath_, claimed.fd, MuxerFor(path_));
  if (!container_) {
    if (!systemPath_.empty()) RemoveClaimedFile(systemPath_, claimed.fd);
    ReleaseFile();
    WriteLine(kTextNoContainer);
    return kOutputNoContainer;
  }

  const AVCodec* codec = nullptr;
  if (static_cast<double>(settings_.output_samplerate) < kRateLimit)
    codec = avcodec_find_encoder(container_->oformat->audio_codec);
  AVCodecContext* context = codec ? CreateEncoder(codec) : nullptr;
  if (context) {
    FitEncoderParams(context);
    if (container_->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    context->time_base = AVRational{1, context->sample_rate};
    stream_ = avformat_new_stream(container_, nullptr);
    const int rc = stream_ ? avcodec_open2(context, codec, nullptr) : AVERROR(ENOMEM);
    if (rc < 0 || avcodec_parameters_from_context(stream_->codecpar, context) < 0) {
      avcodec_free_context(&context);
    } else {
      context->time_base = AVRational{1, context->sample_rate};
      stream_->time_base = context->time_base;
      encoder_ = context;
    }
  }
  if (!encoder_) {
    Discard();
    WriteLine(kTextNoStream);
    return kOutputNoStream;
  }

  WriteTags();
  FitAsfPackets(container_, encoder_);
  AVDictionary* options = RecordingMuxerOptions(container_->oformat);
  const int rc = avformat_write_header(container_, &options);
  av_dict_free(&options);
  if (rc < 0) {
    Discard();
    WriteLine(std::wstring(kTextNoContainer) + L" " + AvErrorText(rc));
    return kOutputNoContainer;
  }
  headerWritten_ = true;
  if (guard_->IsOpen()) guard_->KeepBeyondEnd(kWriteReserveBytes);
  if (PrimeDecoderDelay() != 0) {
    const std::wstring text = GetLastText();
    Discard();
    WriteLine(text);
    return kOutputNoStream;
  }
  return kOutputOk;
}

void COutputFile::ReleaseFile() {
  guard_->Close();
  if (folderFd_ >= 0) close(folderFd_);
  folderFd_ = -1;
}

void COutputFile::NoteWrittenFile() {
  struct stat info {};
  if (guard_->IsOpen() && fstat(guard_->Descriptor(), &info) == 0) {
    writtenFile_.device = static_cast<uint64_t>(info.st_dev);
    writtenFile_.inode = static_cast<uint64_t>(info.st_ino);
  }
}

bool COutputFile::FolderWasRemoved() const {
  if (!guard_->IsUnlinked()) return false;
  // The folder held since the file was made: a folder removed has no
  // links left, whatever has been made at its path since.
  struct stat info {};
  if (folderFd_ >= 0 && fstat(folderFd_, &info) == 0) return info.st_nlink == 0;
  return access(FolderOf(systemPath_).c_str(), F_OK) != 0;
}

bool COutputFile::SaveAs(const std::wstring& path, std::string* error) {
  // The journal learns of the new name before its file exists, and forgets
  // the old one once the recording has left it.
  ClaimAnnouncer announce;
  if (IOutputCall* call = settings_.output_call)
    announce = [call](const std::wstring& name, bool notMade) { call->OnFileNaming(name, notMade); };
  const ClaimedFileName claimed = ClaimFileNameForWriting(path, announce);
  struct stat info {};
  if (claimed.fd < 0 || fstat(claimed.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (claimed.fd >= 0) close(claimed.fd);
    *error = claimed.fd < 0 ? std::strerror(errno) : "no free name for the recording";
    return false;
  }
  if (!guard_->MoveInto(claimed.fd, error)) {
    RemoveClaimedFile(claimed.systemPath, claimed.fd);
    close(claimed.fd);
    if (announce) announce(claimed.name, true);
    return false;
  }
  // The copy is held now, whatever happened to the name meanwhile: only a
  // name that still holds it is the recording's.
  if (!guard_->NameHoldsFile(claimed.systemPath)) {
    *error = claimed.systemPath + " was taken away while the recording was copied there";
    if (announce) announce(claimed.name, true);
    return false;
  }
  if (announce && claimed.name != path_) announce(path_, true);
  path_ = claimed.name;
  systemPath_ = claimed.systemPath;
  if (folderFd_ >= 0) close(folderFd_);
  folderFd_ = open(FolderOf(systemPath_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  return true;
}

bool COutputFile::SaveUnderOwnName(std::string* error) {
  // Its folder made again when it was removed; the name it had when that
  // is free, else the next free one, as at the start. Not where others
  // may take names away: a new name there is as easily taken as the last.
  CreateFolderChain(GetPathDir(path_));
  const int folder = open(FolderOf(systemPath_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    *error = FolderOf(systemPath_) + ": " + std::strerror(errno);
    return false;
  }
  const bool exposed = OthersMayTakeNames(folder);
  close(folder);
  if (exposed) {
    *error = "other users may take names away in " + FolderOf(systemPath_);
    return false;
  }
  return SaveAs(path_, error);
}

bool COutputFile::SaveInKeptFolder(std::string* error) {
  const std::string folder = KeptRecordingsFolder(error);
  return !folder.empty() && SaveAs(Utf8ToWide(folder) + FileNameOf(path_), error);
}

bool COutputFile::KeepUnderItsOwnName() {
  const bool folderRemoved = FolderWasRemoved();
  std::string error;
  if (SaveUnderOwnName(&error)) {
    WriteLine((folderRemoved ? L"输出目录已被删除，录音已保存回原处：" : L"输出文件的名称已被替换，录音已另存为：") +
              path_);
    return true;
  }
  AudioLog("%s: the recording cannot be kept in its folder (%s): it goes to the folder of kept recordings",
           systemPath_.c_str(), error.c_str());
  std::string keptError;
  if (SaveInKeptFolder(&keptError)) {
    WriteLine(kTextKeptElsewhere + path_);
    return true;
  }
  WriteLine(std::wstring(kTextFolderRemoved) + L" " + Utf8ToWide(error + "; " + keptError));
  return false;
}

int COutputFile::WriteTags() {
  if (!container_) return 0;
  MCMediaTags tags;
  tags.SetFormats(GetFileExtNarrow(systemPath_).c_str());
  tags.SetAlbum(settings_.output_id3_album);
  tags.SetTitle(settings_.output_id3_title);
  tags.SetArtist(settings_.output_id3_artist);
  tags.SetDate(settings_.output_id3_date);
  tags.SetGenre(settings_.output_id3_genre);
  AVDictionary* dict = tags.WriteTags(MCSupportsTags(path_));
  if (dict) {
    RenameYearForMuxer(&dict, container_->oformat->name);
    av_dict_copy(&container_->metadata, dict, 0);
    av_dict_free(&dict);
  }
  return 0;
}

int COutputFile::FrameSize() const {
  if (!encoder_) return 0;
  return encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
}

int COutputFile::WritePacket(AVPacket* packet) {
  packet->stream_index = stream_->index;
  av_packet_rescale_ts(packet, encoder_->time_base, stream_->time_base);
  packet->pos = -1;
  const int rc = av_interleaved_write_frame(container_, packet);
  if (rc < 0) return LogError(L"写入文件失败：", rc);
  return 0;
}

int COutputFile::DrainPackets(AVPacket* packet) {
  for (;;) {
    int rc = avcodec_receive_packet(encoder_, packet);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
    if (rc < 0) return LogError(L"编码失败：", rc);
    rc = WritePacket(packet);
    av_packet_unref(packet);
    if (rc < 0) return rc;
  }
}

int COutputFile::EncodeFrame(AVFrame* frame, bool handOn) {
  if (!encoder_ || !container_ || !headerWritten_) return kOutputNoEncoder;
  if (!frame) return -1;
  audioSamples_ += frame->nb_samples;
  AVFrame* padded = PaddedToFrameSize(encoder_, frame);
  return Encode(padded ? padded : frame, padded, handOn);
}

// Sends `frame` (freeing `owned` after the send) and writes what comes out.
int COutputFile::Encode(AVFrame* frame, AVFrame* owned, bool handOn) {
  frame->pts = nextPts_;
  nextPts_ += frame->nb_samples;
  int rc = avcodec_send_frame(encoder_, frame);
  av_frame_free(&owned);
  if (rc < 0) return LogError(L"编码失败：", rc);
  AVPacket* packet = av_packet_alloc();
  if (!packet) return AVERROR(ENOMEM);
  rc = DrainPackets(packet);
  av_packet_free(&packet);
  if (rc < 0) return rc;
  unhanded_ = true;
  return handOn ? HandToFile() : 0;
}

int COutputFile::HandToFile() {
  if (!unhanded_ || !container_ || !container_->pb) return 0;
  unhanded_ = false;
  // What was encoded goes to the file now rather than when the writer's
  // buffer fills (two seconds of mp3): a disk that fills up later then
  // cannot take what was recorded before it did.
  avio_flush(container_->pb);
  if (container_->pb->error < 0) return LogError(L"写入文件失败：", container_->pb->error);
  guard_->NoteWholeEnd();
  return 0;
}

bool COutputFile::KeepWriteReserve() {
  return guard_->KeepBeyondEnd(kWriteReserveBytes) != CRecordingFileGuard::Reserve::kNoRoom;
}

uint64_t COutputFile::UnusedWriteReserve() const { return guard_->UnusedBeyondEnd(); }

int64_t COutputFile::GetPtsIn(AVRational timeBase) const {
  if (!container_ || !encoder_) return 0;
  return av_rescale_q(nextPts_ - primedSamples_, encoder_->time_base, timeBase);
}

// WMA decoders take the first frame of a stream for the codec's delay and
// play nothing of it, but FFmpeg's encoder puts no delay of its own in
// front: the first 46 ms of every recording would be lost. A frame of
// silence in front is what they drop instead.
int COutputFile::PrimeDecoderDelay() {
  const AVCodecID id = encoder_->codec_id;
  if ((id != AV_CODEC_ID_WMAV1 && id != AV_CODEC_ID_WMAV2) || encoder_->frame_size <= 0) return 0;
  while (nextPts_ < encoder_->initial_padding) {
    AVFrame* silence = SilentFrame(encoder_);
    if (!silence) return AVERROR(ENOMEM);
    const int rc = Encode(silence, silence);
    if (rc != 0) return rc;
  }
  primedSamples_ = nextPts_;
  return 0;
}

// An encoder of fixed frames that holds audio back (its initial padding)
// and cannot be drained (mp2, wma) has the recording's last samples still
// inside it at the end: frames of silence push them out into the file.
int COutputFile::PushOutHeldBack() {
  const int caps = encoder_->codec ? encoder_->codec->capabilities : 0;
  if ((caps & AV_CODEC_CAP_DELAY) || encoder_->frame_size <= 0 || encoder_->initial_padding <= 0) return 0;
  while (nextPts_ < primedSamples_ + audioSamples_ + encoder_->initial_padding) {
    AVFrame* silence = SilentFrame(encoder_);
    if (!silence) return AVERROR(ENOMEM);
    const int rc = Encode(silence, silence);
    if (rc != 0) return rc;
  }
  return 0;
}

int COutputFile::Close() {
  int result = 0;
  if (encoder_ && container_ && headerWritten_) {
    if (container_->pb && container_->pb->error < 0 && guard_->IsOpen()) {
      // A write failed (the volume filled up): the part of it that
      // reached the file is cut off, so that the file ends after its
      // last whole packet, and the ending is tried from there.
      const off_t end = guard_->CutToWholeEnd();
      if (end >= 0) {
        container_->pb->error = 0;
        avio_seek(container_->pb, end, SEEK_SET);
      }
    }
    // A failure of the push has its message already.
    int rc = audioSamples_ > 0 ? PushOutHeldBack() : 0;
    if (rc >= 0) {
      rc = avcodec_send_frame(encoder_, nullptr);
      if (rc >= 0) {
        AVPacket* packet = av_packet_alloc();
        rc = packet ? DrainPackets(packet) : AVERROR(ENOMEM);
        av_packet_free(&packet);
      } else {
        LogError(L"编码失败：", rc);
      }
    }
    result = rc;
    const int64_t length = container_->pb ? avio_tell(container_->pb) : 0;
    rc = av_write_trailer(container_);
    if (rc < 0 && result >= 0) result = LogError(L"写入文件失败：", rc);
    if (rc >= 0 && IsRf64Length(container_->oformat, length))
      AudioLog("%s holds more than 4 GiB: written as RF64, with 64-bit sizes", systemPath_.c_str());
  }
  const bool finished = encoder_ && container_ && headerWritten_;
  if (encoder_) avcodec_free_context(&encoder_);
  if (container_) {
    const int rc = avio_closep(&container_->pb);
    if (rc < 0 && result >= 0) result = LogError(L"写入文件失败：", rc);
    // An ending that could not be written whole is cut off too: the
    // file then ends after the last audio it holds whole.
    if (result < 0) guard_->CutToWholeEnd();
    guard_->ReleaseBeyondEnd();
    // Where the recording went when its name was taken away, as told.
    std::wstring moved;
    if (finished && !guard_->NameHoldsFile(systemPath_)) {
      if (KeepUnderItsOwnName()) moved = GetLastText();
      else if (result >= 0) result = kOutputFolderRemoved;
    }
    const AVOutputFormat* format = container_->oformat;
    avformat_free_context(container_);
    if (finished && result >= 0 && IsFragmentedWhileRecording(format) && guard_->IsOpen()) {
      // Fragments were for a recording cut off; a finished one gets the
      // layout every player reads. Should that fail (a disk too full
      // for a second copy), the fragmented file stays: complete and
      // playable, it is still a good recording, and the message says
      // why it kept that layout. The rewrite takes the name by a rename,
      // a new name in a folder that may be shared: one taken away then
      // sends the recording on as above, rewritten there when it was not.
      for (int tries = 0; tries < 2 && result >= 0; ++tries) {
        std::string error;
        int rewritten = -1;
        const bool rewrote = RewriteInPlainLayout(systemPath_, guard_->Descriptor(), format, &error, &rewritten) >= 0;
        if (rewrote) guard_->Adopt(rewritten);
        if (guard_->NameHoldsFile(systemPath_)) {
          if (rewrote) break;
          if (moved.empty()) WriteLine(L"文件以分段格式保存：" + Utf8ToWide(error));
          else AudioLog("%s is kept in fragments: %s", systemPath_.c_str(), error.c_str());
          break;
        }
        if (!KeepUnderItsOwnName()) result = kOutputFolderRemoved;
        else moved = GetLastText();
        if (rewrote) break;
      }
    }
    NoteWrittenFile();
    ReleaseFile();
  }
  container_ = nullptr;
  stream_ = nullptr;
  encoder_ = nullptr;
  headerWritten_ = false;
  unhanded_ = false;
  return result;
}
