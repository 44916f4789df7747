#include "logic/InterruptedRecording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "HeaderRepairs.h"
#include "base/CodePage.h"
#include "base/DebugStr.h"
#include "logic/FileWriters.h"

namespace {

uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void PutLe32(unsigned char* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool ReadAt(int fd, off_t offset, unsigned char* buffer, size_t size) {
  return ::pread(fd, buffer, size, offset) == static_cast<ssize_t>(size);
}

bool WriteLe32At(int fd, off_t offset, uint32_t value) {
  unsigned char bytes[4];
  PutLe32(bytes, value);
  return header_repair::Wrote(::pwrite(fd, bytes, 4, offset) == 4, "writing");
}

bool Synced(int fd) { return header_repair::Wrote(::fsync(fd) == 0, "putting it on the disk"); }

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// What the writer puts in a size field it fills in at the end.
constexpr uint32_t kSizeNotWritten = 0xFFFFFFFF;

// The most a recording's header and first page can take before its first
// sound (an ogg's three Vorbis headers, a FLAC's padding, an ASF header):
// a file no larger that does not open as media holds no recording.
constexpr uint64_t kLargestHeader = 16 * 1024;

// A recording the kill left without audio goes: listed, it would be a
// row of 00:00:00 that no player opens.
bool RemoveEmptyRecording(const std::string& file, const wchar_t* why) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      !header_repair::Wrote(::unlink(file.c_str()) == 0, "removing it"))
    return false;
  base::OutputDebugText(L"removed the recording " + Utf8ToWStringRet(file) +
                        L", cut short before any audio reached it (" + why + L")\r\n");
  return true;
}

// Where a WAV's sizes live, as the chunks before its sound tell.
struct WavLayout {
  bool rf64 = false;      // "RF64" rather than "RIFF"
  uint32_t riffSize = 0;  // the 32-bit size after the magic
  off_t reserveAt = -1;   // a JUNK or ds64 chunk of 28 bytes or more right after "WAVE"
  bool reserveIsDs64 = false;
  off_t dataSizeAt = -1;  // the data chunk's 32-bit size
  uint32_t blockAlign = 1;
};

// RF64's ds64 chunk: the RIFF size, the data size and the sample count, in
// 64 bits, then a table of other chunks' sizes (none).
constexpr uint32_t kDs64Bytes = 28;

bool ReadWavLayout(int fd, uint64_t fileSize, WavLayout& layout) {
  unsigned char head[12];
  if (!ReadAt(fd, 0, head, sizeof head) || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
  layout.rf64 = std::memcmp(head, "RF64", 4) == 0;
  if (!layout.rf64 && std::memcmp(head, "RIFF", 4) != 0) return false;
  layout.riffSize = Le32(head + 4);
  off_t offset = 12;
  // Walk the chunks up to "data": the header may carry a LIST of texts.
  for (;;) {
    unsigned char chunk[8];
    if (static_cast<uint64_t>(offset) + 8 > fileSize || !ReadAt(fd, offset, chunk, sizeof chunk)) return false;
    const uint32_t size = Le32(chunk + 4);
    const bool junk = std::memcmp(chunk, "JUNK", 4) == 0, ds64 = std::memcmp(chunk, "ds64", 4) == 0;
    if (offset == 12 && (junk || ds64) && size >= kDs64Bytes) {
      layout.reserveAt = offset;
      layout.reserveIsDs64 = ds64;
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      unsigned char format[16];
      if (ReadAt(fd, offset + 8, format, sizeof format))
        layout.blockAlign = std::max<uint32_t>(1, format[12] | format[13] << 8);
    }
    if (std::memcmp(chunk, "data", 4) == 0) {
      layout.dataSizeAt = offset + 4;
      return true;
    }
    offset += 8 + static_cast<off_t>(size) + (size & 1);
  }
}

// Sizes of 64 bits for a file past 4 GiB, in the room its writer kept:
// the ds64 chunk first, the magic last, so that a file cut off halfway is
// still a RIFF file (whose ds64 chunk readers skip) repaired again at the
// next start.
bool WriteRf64Sizes(int fd, const WavLayout& layout, uint64_t riffSize, uint64_t dataBytes) {
  unsigned char ds64[8 + kDs64Bytes] = {'d', 's', '6', '4'};
  PutLe32(ds64 + 4, kDs64Bytes);
  for (int i = 0; i < 8; ++i) {
    ds64[8 + i] = static_cast<unsigned char>(riffSize >> (8 * i));
    ds64[16 + i] = static_cast<unsigned char>(dataBytes >> (8 * i));
    ds64[24 + i] = static_cast<unsigned char>((dataBytes / layout.blockAlign) >> (8 * i));
  }
  const unsigned char magic[8] = {'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF};
  using header_repair::Wrote;
  return Wrote(::pwrite(fd, ds64, sizeof ds64, layout.reserveAt) == static_cast<ssize_t>(sizeof ds64), "writing") &&
         WriteLe32At(fd, layout.dataSizeAt, kSizeNotWritten) && Synced(fd) &&
         Wrote(::pwrite(fd, magic, sizeof magic, 0) == static_cast<ssize_t>(sizeof magic), "writing");
}

uint64_t Le64At(int fd, off_t offset, bool& ok) {
  unsigned char bytes[8];
  if (!ReadAt(fd, offset, bytes, sizeof bytes)) {
    ok = false;
    return 0;
  }
  return Le32(bytes) | static_cast<uint64_t>(Le32(bytes + 4)) << 32;
}

}  // namespace

bool RepairWavSizes(const std::string& path) {
  int fd = header_repair::OpenRegularForRepair(path);
  if (fd < 0) return false;
  struct stat st {};
  WavLayout layout;
  bool ok = ::fstat(fd, &st) == 0;
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  ok = ok && ReadWavLayout(fd, fileSize, layout);
  // RF64 without room for its sizes right after "WAVE" is no file of ours.
  if (ok && layout.rf64 && layout.reserveAt < 0) ok = false;
  if (ok) {
    const uint64_t dataStart = static_cast<uint64_t>(layout.dataSizeAt) + 4;
    uint64_t dataBytes = fileSize - dataStart;
    dataBytes -= dataBytes % layout.blockAlign;
    const bool fits32 = dataStart + dataBytes - 8 <= std::numeric_limits<uint32_t>::max();
    unsigned char current[4];
    ok = ReadAt(fd, layout.dataSizeAt, current, 4);
    const uint32_t dataSize32 = Le32(current);
    uint64_t claimedData = dataSize32, claimedRiff = layout.riffSize;
    if (ok && layout.rf64) {
      // Still JUNK: the writer's end was cut off before it wrote the sizes.
      claimedRiff = layout.reserveIsDs64 ? Le64At(fd, layout.reserveAt + 8, ok) : 0;
      claimedData = layout.reserveIsDs64 ? Le64At(fd, layout.reserveAt + 16, ok) : 0;
    }
    // Only sizes the writer never came to fill in, or that claim more than
    // the file holds, are put right: a whole WAV (a user's own, with chunks
    // after its sound) keeps its sizes as they are.
    const bool unfinished = claimedData == kSizeNotWritten || claimedData == 0 || claimedRiff == kSizeNotWritten ||
                            claimedRiff == 0 || claimedData > fileSize - dataStart;
    const bool right = claimedData == dataBytes && claimedRiff == dataStart + dataBytes - 8;
    if (ok && unfinished && !right) {
      if ((fits32 && !layout.rf64) || layout.reserveAt < 0) {
        if (!fits32) {
          // Sizes are 32-bit: a longer file keeps the largest whole frames.
          dataBytes = std::numeric_limits<uint32_t>::max() - dataStart;
          dataBytes -= dataBytes % layout.blockAlign;
          base::OutputDebugText(L"the recording " + Utf8ToWStringRet(path) +
                                L" holds more than 4 GiB but has no room for RF64 sizes: its sizes count the "
                                L"first 4 GiB\r\n");
        }
        ok = WriteLe32At(fd, layout.dataSizeAt, static_cast<uint32_t>(dataBytes)) &&
             WriteLe32At(fd, 4, static_cast<uint32_t>(dataStart + dataBytes - 8)) && Synced(fd);
      } else {
        ok = WriteRf64Sizes(fd, layout, dataStart + dataBytes - 8, dataBytes) && Synced(fd);
        if (ok)
          base::OutputDebugText(L"the recording " + Utf8ToWStringRet(path) + L" holds more than 4 GiB (" +
                                std::to_wstring(dataBytes) + L" bytes of sound): its sizes are written as RF64\r\n");
      }
    }
  }
  if (::close(fd) != 0) ok = false;
  return ok;
}

bool RepairFlacLength(const std::string& path, double seconds) {
  int fd = header_repair::OpenRegularForRepair(path);
  if (fd < 0) return false;
  // "fLaC", then the STREAMINFO block (type 0) whose bytes 10..17 hold,
  // big-endian: sample rate (20 bits), channels (3), bits (5), and the
  // total of samples (36), 0 when the writer never came to its end.
  unsigned char head[26];
  bool ok = ReadAt(fd, 0, head, sizeof head) && std::memcmp(head, "fLaC", 4) == 0 && (head[4] & 0x7F) == 0;
  if (ok) {
    uint64_t packed = 0;
    for (int i = 0; i < 8; ++i) packed = packed << 8 | head[18 + i];
    const uint64_t rate = packed >> 44;
    const uint64_t total = packed & ((uint64_t{1} << 36) - 1);
    ok = rate > 0 && seconds >= 0;
    if (ok && total == 0) {
      const uint64_t samples =
          std::min<uint64_t>(static_cast<uint64_t>(seconds * static_cast<double>(rate) + 0.5), (uint64_t{1} << 36) - 1);
      packed = (packed & ~((uint64_t{1} << 36) - 1)) | samples;
      unsigned char bytes[8];
      for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(packed >> (8 * (7 - i)));
      ok = header_repair::Wrote(::pwrite(fd, bytes, 8, 18) == 8, "writing") && Synced(fd);
    }
  }
  if (::close(fd) != 0) ok = false;
  return ok;
}

double MeasureAudioSeconds(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
  double seconds = -1;
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index >= 0) {
      const AVStream* stream = format->streams[index];
      int64_t first = AV_NOPTS_VALUE, end = AV_NOPTS_VALUE;
      AVPacket* packet = av_packet_alloc();
      while (packet && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) {
          const int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
          if (at != AV_NOPTS_VALUE) {
            if (first == AV_NOPTS_VALUE || at < first) first = at;
            if (end == AV_NOPTS_VALUE || at + packet->duration > end) end = at + packet->duration;
          }
        }
        av_packet_unref(packet);
      }
      av_packet_free(&packet);
      seconds = first == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(end - first) * av_q2d(stream->time_base);
    }
  }
  avformat_close_input(&format);
  return seconds;
}

namespace {

// Whether decoding the first audio stream gives any sample: packets alone
// do not tell, as a WMA recording opens with a frame of silence that its
// decoders drop (the writer's priming), which is all one killed at its
// start holds.
bool DecodesAnySample(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
  bool any = false;
  AVCodecContext* decoder = nullptr;
  const AVCodec* codec = nullptr;
  const int index = avformat_find_stream_info(format, nullptr) >= 0
                        ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0)
                        : -1;
  if (index >= 0 && codec && (decoder = avcodec_alloc_context3(codec)) &&
      avcodec_parameters_to_context(decoder, format->streams[index]->codecpar) >= 0 &&
      avcodec_open2(decoder, codec, nullptr) >= 0) {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool more = packet && frame;
    while (!any && more) {
      more = av_read_frame(format, packet) >= 0;
      if (more && packet->stream_index != index) {
        av_packet_unref(packet);
        continue;
      }
      // At the end the decoder is drained of what it still holds.
      avcodec_send_packet(decoder, more ? packet : nullptr);
      av_packet_unref(packet);
      while (!any && avcodec_receive_frame(decoder, frame) >= 0) any = frame->nb_samples > 0;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return any;
}

// Below this the packets' length may be a writer's priming alone.
constexpr double kPrimingSeconds = 0.5;

}  // namespace

CInterruptedRecording RecoverInterruptedRecording(const std::wstring& path) {
  return RecoverInterruptedRecording(CRecordingJournal::Entry{path, RecordingFileIdentity(path), {}});
}

CInterruptedRecording RecoverInterruptedRecording(const CRecordingJournal::Entry& named) {
  CInterruptedRecording result;
  const std::wstring& path = named.path;
  const std::string file = WStringToUtf8Ret(path);
  if (!IsRegularFile(file)) return result;
  // Asked again here, just before the first change: the scan that found
  // it may be a while ago.
  if (!MayStartChange(CStartFile{path, named}, L"repair").mayChange) {
    result.leftAlone = true;
    result.removed = true;
    return result;
  }
  header_repair::TakeWriteFailure();
  // A repair that could not write leaves the file as a later start finds
  // it: nothing it holds is measured, removed or listed now.
  const auto unwritten = [&] {
    result.unrepaired = Utf8ToWStringRet(header_repair::TakeWriteFailure());
    if (result.unrepaired.empty()) return false;
    base::OutputDebugText(L"the recording " + path + L", cut short, could not be repaired (" + result.unrepaired +
                          L"): it stays in the list of recordings being written, for a start that can write it\r\n");
    return true;
  };
  // Each repair leaves a file of another format alone. Those that cut a
  // half-written last unit come before the length is measured.
  RepairWavSizes(file);
  header_repair::RepairMp3Xing(file);
  header_repair::CutMpegAudioToWholeFrames(file);
  header_repair::RepairOggEnd(file);
  header_repair::CutFlacToWholeFrames(file);
  header_repair::CutMp4ToWholeFragments(file);
  header_repair::CutAc3ToWholeFrames(file);
  header_repair::CutAmrToWholeFrames(file);
  if (unwritten()) return result;
  const double seconds = MeasureAudioSeconds(file);
  struct stat st {};
  if (::lstat(file.c_str(), &st) == 0) result.bytes = static_cast<uint64_t>(st.st_size);
  const bool noAudio = seconds == 0 || (seconds > 0 && seconds < kPrimingSeconds && !DecodesAnySample(file));
  if (noAudio || (seconds < 0 && result.bytes <= kLargestHeader)) {
    if (RemoveEmptyRecording(file, noAudio ? L"it holds no audio" : L"it holds no media")) {
      result.removed = true;
      return result;
    }
    if (unwritten()) return result;
  }
  result.readable = seconds >= 0;
  if (result.readable) {
    RepairFlacLength(file, seconds);
    header_repair::RepairAsfHeader(file, seconds);
    if (unwritten()) return result;
  }
  result.seconds = std::max(0.0, seconds);
  if (::lstat(file.c_str(), &st) == 0) result.bytes = static_cast<uint64_t>(st.st_size);
  return result;
}
