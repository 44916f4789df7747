#pragma once
// The entry object of the media library: one job runs one conversion at a
// time on the caller's thread. Any thread may cancel it by clearing
// `enabled`.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "mediaconvert/MCConvertParam.h"
#include "mediaconvert/MCJobHooks.h"
#include "mediaconvert/MCStateMachine.h"

struct MCLegacyState;
struct MCLegacyRange;
struct AVFrame;
struct AVPacket;
struct AVStream;
class FFmpegFile;

class MCIConvertListener {
 public:
  virtual ~MCIConvertListener() = default;
  virtual bool OnReadProgress(std::wstring name, int64_t position, int64_t total) = 0;
  virtual bool OnWriteProgress(std::wstring name, int64_t position, int64_t total) = 0;
};

struct MCProgress {
  int64_t position = 0;
  int64_t total = 1;
};

class MCMediaConvert {
 public:
  MCMediaConvert() = default;
  ~MCMediaConvert();
  MCMediaConvert(const MCMediaConvert&) = delete;
  MCMediaConvert& operator=(const MCMediaConvert&) = delete;

  // Paths UTF-8. 0 on success; a negative FFmpeg code on failure, and
  // AVERROR_EXIT when cancelled. logPath (may be null) receives the run's
  // messages instead of standard error.
  int Convert(const char* input, const char* output, const MCConvertParam& param, const char* logPath);
  // The inputs one after another, 0.1 s apart; the output's streams follow
  // inputs[refIndex]. param.ranges[0].end, when given, ends the output.
  // AVERROR(EINVAL) for no inputs or a refIndex outside the list.
  int Merge(const std::vector<std::string>& inputs, const char* output, const MCConvertParam& param, int refIndex,
            const char* logPath);
  // param.ranges of the input, joined without gaps. AVERROR(EINVAL)
  // without ranges.
  int Cut(const char* input, const char* output, const MCConvertParam& param);
  // One output per range of param.ranges, named by nameFunction (null:
  // MCDefaultSegmentName) with the extension (null: "mp4"). AVERROR(EINVAL)
  // without ranges.
  int Segment(const char* input, const char* folder, const char* extension, void* context,
              MCSegmentNameFunction nameFunction, const MCConvertParam& param);
  // argv[1] to argv[2] in a first pass, then to argv[3] in a second, as
  // soundless H.264 at 1000 kbit/s (paths UTF-8). The statistics lie in a
  // private folder under TMPDIR, removed afterwards. Stops at the first
  // pass's error.
  int ConvertTwoPass(int argc, char** argv);
  // param.title's picture for titleLength, then the input.
  int TitlePage(const char* input, const char* output, const MCConvertParam& param);
  // The older file-by-file transcoder: every input re-encoded in turn
  // into one output whose streams follow inputs[refIndex], on one
  // continuous timeline; param.secondInputPath, when set, replaces the
  // sound and is looped. 0 on success; -1 when nothing can be started (no
  // stream kept, no inputs, refIndex outside the list), when an input
  // cannot be read (the output written so far is still finished) or when
  // the trailer fails; AVERROR_EXIT when cancelled.
  int Concat(const std::vector<std::string>& inputs, const char* output, const MCConvertParam& param, int refIndex,
             const char* logPath);
  MCErrorInfo GetErrorInfo() const;

  // The steps of Concat's file-by-file transcoder, each on the state it
  // keeps from one input to the next (z_tolvane/MCLegacyState.h). Each
  // returns 0 or an FFmpeg error.
  // One input appended to the state's output.
  int TranscodeFile(MCLegacyState& state, const std::string& input);
  // Decodes one packet of the picture stream and passes each frame on.
  int ProcessVideoPacket(MCLegacyState& state, AVPacket* packet, const MCLegacyRange& range, bool* videoDone);
  // Places a decoded picture on the output's timeline (frames without a
  // time or before the range are left out; one after it ends the picture),
  // then filters, fills and encodes it.
  int FilterEncodeVideo(MCLegacyState& state, AVFrame* frame, const MCLegacyRange& range, bool* videoDone);
  // Decodes one packet of `stream` that lies inside the sound range and
  // passes each frame on; a packet past the range ends the sound.
  int ProcessAudioPacket(MCLegacyState& state, const AVStream* stream, AVPacket* packet, const MCTimeRange& audioRange,
                         bool* audioDone);
  // Resamples one decoded frame into the FIFO and encodes every whole
  // encoder frame; -2 for a frame that converts to too many samples.
  int ConvertAndEncodeAudio(MCLegacyState& state, const AVFrame* frame);
  // Feeds the replacement sound, looped from its start, until the encoded
  // sound reaches `target` samples.
  int ReadReplacementAudio(MCLegacyState& state, FFmpegFile& source, int64_t target);
  // Decodes what `source`'s decoder still holds (none: nothing to decode)
  // and, with `drain`, empties the FIFO and drains the encoder. Without it
  // the FIFO's part frame waits for the next input's sound, so no short
  // frame lands in the middle of the output.
  int ProcessAudioToEnd(MCLegacyState& state, FFmpegFile* source, bool drain);
  // Passes what the picture decoder still holds to FilterEncodeVideo and,
  // with `drain`, drains the encoder.
  int FlushVideo(MCLegacyState& state, FFmpegFile* input, const MCLegacyRange& range, bool drain, bool* videoDone);
  // The length the ranges keep of a stream, in microseconds; an open end
  // is the file's end, and a range that ends before it starts counts as 1.
  static int64_t KeptDuration(const std::vector<MCTimeRange>& ranges, const AVStream* stream, int64_t fileUs);

  bool ReportWriteProgress(int64_t position, int64_t total, const std::wstring& name);
  bool ReportReadProgress(int64_t position, int64_t total, const std::wstring& name);

  std::atomic<bool> enabled{true};
  MCIConvertListener* listener = nullptr;
  std::wstring label;
  MCProgress writeProgress;
  MCProgress readProgress;
  MCConvertParam param;

 private:
  // The frame every job runs in: log redirect, a new machine with the hook
  // (owned from here on), the run, the cancel result.
  int RunJob(const char* input, const char* output, const MCConvertParam& param, const char* logPath,
             IStateMachineHook* hook);
  // A job refused before it starts: AVERROR(EINVAL), no machine, no file.
  int Refuse(const char* function);
  bool Report(MCProgress& last, int64_t position, int64_t total, const std::wstring& name, bool write);

  MCStateMachine* machine_ = nullptr;
  IStateMachineHook* hook_ = nullptr;
  MCErrorInfo jobError_;
};
