// Writes one recording file with FFmpeg: names it from the local time (or
// takes an explicit path), creates the folder, the container the name
// selects and that muxer's default audio encoder, writes the ID3 texts and
// the header, encodes frames, and at the end drains the encoder and writes
// the trailer. Errors come back as result codes, with the message as the
// last text of its log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/Logger.h"
#include "recorder-api/ArgOutput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// Result codes of the recording pipeline.
enum OutputResult {
  kOutputOk = 0,
  kOutputDiskFull = 2,
  // The file's folder was removed while it was recorded; the file was put
  // back where it was (or, when that failed, lost with the folder).
  kOutputFolderRemoved = 3,
  // The sound server went away and did not come back in time.
  kOutputSoundServerLost = 4,
  // Another user took the file's name away and no copy of it could be made
  // anywhere: the recording is lost when it is closed.
  kOutputNotKept = 5,
  kOutputNoStream = -99997,
  kOutputNoContainer = -99998,
  kOutputNoEncoder = -99999,
};

extern const wchar_t* const kTextNoContainer;    // "无法创建文件格式。"
extern const wchar_t* const kTextNoStream;       // "文件创建音频数据流失败。"
extern const wchar_t* const kTextDiskFull;       // "磁盘空间不足。"
extern const wchar_t* const kTextFolderRemoved;  // "输出目录已被删除，录制已停止。"
// The start of the note that the recording went to the folder of kept
// recordings; its path follows.
extern const wchar_t* const kTextKeptElsewhere;  // "输出目录中的文件名被他人取走，录音已保存到："
// No copy of such a recording could be made anywhere.
extern const wchar_t* const kTextNotKept;

// Room kept allocated past the end of a file being recorded: what the
// recorder still has queued when the volume fills up (up to its command
// queue's ten seconds, under 2 MiB of 48 kHz stereo WAV) and the
// container's ending go there.
constexpr uint64_t kWriteReserveBytes = 4u << 20;

// "2024-03-05__14-07-09-0042.mp3": the year, month, day, "__", hour, minute,
// second and four-digit milliseconds of the given local time.
std::wstring MakeRecordingFileName(const SYSTEMTIME& time, const std::wstring& extension);

// The muxer named (the one the path's extension selects when null, from
// `systemPath`), writing into the file open at `fd`, reached through the
// descriptor and never through its name; null when either fails.
AVFormatContext* CreateOutputContext(const std::string& systemPath, int fd, const char* muxer);

// True for FFmpeg errors that mean the volume or the user's quota is full.
bool IsDiskFullError(int error);

class CRecordingFileGuard;
enum class KeptPlace;

class COutputFile : public CLogger {
 public:
  COutputFile();
  ~COutputFile();

  // Names the file by `nameTime` (local), by the time now without it.
  int OpenForRecord(const CArgOutput& settings, const SYSTEMTIME* nameTime = nullptr);
  int Open(const std::wstring& path);
  // Drains the encoder, writes the trailer and closes. 0, or the first
  // FFmpeg error met while draining or writing the trailer.
  int Close();
  int WriteTags();
  int FitEncoderParams(AVCodecContext* context);

  // Encodes one frame at the file's own running time (the first frame of
  // every file starts at 0) and writes every packet the encoder gives. 0,
  // -99999 without an encoder, or the FFmpeg error of a failed send or
  // write. The caller keeps the frame. The last frame may be short. With
  // `handOn` false the packets may stay in the writer's buffer until
  // HandToFile, so that a caller encoding several frames at once hands
  // them to the file in one write.
  int EncodeFrame(AVFrame* frame, bool handOn = true);
  // Hands what was encoded to the file now: 0, or the FFmpeg error of the
  // failed write. The file's length then counts as whole.
  int HandToFile();
  // The running time of the file in the given time base.
  int64_t GetPtsIn(AVRational timeBase) const;

  // Keeps kWriteReserveBytes allocated past the end of the file; false
  // when the volume has no room for them (a volume that cannot keep room
  // this way counts as having it: its free space is watched instead).
  bool KeepWriteReserve();
  // What of that room the file has not grown into yet: free space of the
  // volume that is kept for this file alone.
  uint64_t UnusedWriteReserve() const;
  // True when the folder the file was made in has been removed. Not when
  // only the file lost its name (another user may take it away in a
  // folder he may write): it is still written through its descriptor,
  // and Close gives it a name again.
  bool FolderWasRemoved() const;
  // Which file the last Close left under the path (device and inode), read
  // from the descriptor it was written through; zeros when none.
  struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
  };
  FileIdentity WrittenFile() const { return writtenFile_; }

  std::wstring GetPath() const { return path_; }
  // The file's path as system calls take it, made once when its name was
  // claimed; empty when no name could be.
  const std::string& SystemPath() const { return systemPath_; }
  AVCodecContext* Encoder() const { return encoder_; }
  AVFormatContext* Container() const { return container_; }
  AVStream* Stream() const { return stream_; }
  // Samples per frame the encoder wants (1024 for encoders of any size).
  int FrameSize() const;

 private:
  AVCodecContext* CreateEncoder(const AVCodec* codec);
  int WritePacket(AVPacket* packet);
  int DrainPackets(AVPacket* packet);
  int Encode(AVFrame* frame, AVFrame* owned, bool handOn = true);
  int PrimeDecoderDelay();
  int PushOutHeldBack();
  // The fewest samples a part of a split recording holds: 0 for a
  // recording not split. A part the stop left shorter is filled up with
  // silence (FilledUpForShortPart for its short last frame, which is made
  // whole, FillUpShortPart at its end).
  int64_t ShortestSplitPart() const;
  AVFrame* FilledUpForShortPart(const AVFrame* frame) const;
  int FillUpShortPart();
  // The end of the stream: a half-written last write cut off, the encoder
  // drained, the trailer written. 0, or the first error met.
  int WriteEnding();
  void CutPartialWrite();
  // A finished file written in fragments, rewritten in the plain layout
  // under the name it has (`moved`: the note of where it went, when its
  // own name was taken away). 0, or kOutputFolderRemoved when a name taken
  // away during the rewrite could not be given back.
  int RewriteUnfragmented(const AVOutputFormat* format, std::wstring moved);
  void Discard();  // closes and deletes a file that never got its header
  // The recording's name no longer holds it: it gets one that does, its
  // own (or the next free one) in its folder, made again when removed,
  // where only the user may take names away; else one in a folder of
  // kept recordings, in the order of kKeptPlaces (the data folder's volume
  // may be full). The message says where it went. False when none could
  // be had (the file is then lost when it is closed).
  bool KeepUnderItsOwnName();
  // Its own name, or the next free one, in its folder: not in a folder
  // where others may take names away. False with the reason in `error`.
  bool SaveUnderOwnName(std::string* error);
  bool SaveInKeptFolder(KeptPlace place, std::string* error);
  // The file held copied to a file made anew at `path` (or the next free
  // name), which becomes the path only while it still holds that copy.
  bool SaveAs(const std::wstring& path, std::string* error);
  void NoteWrittenFile();
  void ReleaseFile();  // lets the file and its folder go
  int LogError(const wchar_t* what, int error);

  int64_t nextPts_ = 0;        // samples sent to the encoder, silence included
  int64_t audioSamples_ = 0;   // samples of the recording among them
  int64_t primedSamples_ = 0;  // silence in front of the recording
  AVFormatContext* container_ = nullptr;
  AVCodecContext* encoder_ = nullptr;
  AVStream* stream_ = nullptr;
  CArgOutput settings_;
  std::wstring path_;
  std::string systemPath_;
  bool headerWritten_ = false;
  bool unhanded_ = false;  // encoded since the last HandToFile
  std::unique_ptr<CRecordingFileGuard> guard_;
  int folderFd_ = -1;  // the folder the file was made in (O_PATH)
  FileIdentity writtenFile_;
};
