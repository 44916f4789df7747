// A recording's files: each opened and named by when its first audio was
// captured, the mix encoded and handed to it (a split part closed once the
// next part's first audio is in hand), its disk and folder looked at as it
// grows, and each closed, dated and reported.
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <ctime>
#include <string>

#include "audio/AudioMixer.h"
#include "audio/OutputFile.h"
#include "audio/OutputRecorder.h"
#include "../AudioLog.h"
#include "RecordingClock.h"
#include "base/CodePage.h"
#include "base/DiskSpace.h"
#include "base/FileNaming.h"

extern "C" {
#include <libavutil/mathematics.h>
}

const wchar_t* const kTextNothingRecorded = L"这次录音没有录到任何声音，没有留下文件。";

void COutputRecorder::Notify(COutputCallInfo& info, const CArgOutput& s) {
  if (!s.output_call) return;
  info.semaphore = s.output_done;
  s.output_call->OnOutput(&info);
}

int COutputRecorder::OpenOutput(COutputFile& writer, const CArgOutput& s, int64_t recordedNs) {
  const SYSTEMTIME captured = clock_->CaptureLocalTime(recordedNs);
  const int result = writer.OpenForRecord(s, &captured);
  COutputCallInfo info;
  info.type = COutputCallInfo::kFileOpened;
  info.code = result;
  info.text = writer.GetLastText();
  info.path = writer.GetPath();
  WriteLine(info.text);
  Notify(info, s);
  return result;
}

namespace {

// Sets a file's modification time to a local time: a recording is dated by
// the capture clock its name is made by, not by when the audio reached the
// disk, which is later by the pipeline.
void DateFile(const std::string& systemPath, const SYSTEMTIME& local) {
  std::tm parts{};
  parts.tm_year = local.wYear - 1900;
  parts.tm_mon = local.wMonth - 1;
  parts.tm_mday = local.wDay;
  parts.tm_hour = local.wHour;
  parts.tm_min = local.wMinute;
  parts.tm_sec = local.wSecond;
  parts.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&parts);
  if (seconds == static_cast<std::time_t>(-1)) return;
  const timespec times[2] = {{0, UTIME_OMIT}, {seconds, static_cast<long>(local.wMilliseconds) * 1000000}};
  utimensat(AT_FDCWD, systemPath.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

int COutputRecorder::CloseOutput(COutputFile& writer, const CArgOutput& s) {
  // The capture time of the file's last sample, taken before the writer
  // lets its encoder go.
  const AVCodecContext* e = writer.Encoder();
  const int64_t endNs = e && e->sample_rate > 0 ? av_rescale_q(sampleCounter_.load(), AVRational{1, e->sample_rate},
                                                               AVRational{1, 1000000000})
                                                : -1;
  // A file no audio reached (a recording whose keys both came before its
  // sources had any): listed, it would be a row of 00:00:00 that no player
  // opens, and the next start would remove it unseen. So is, at the stop,
  // one that holds none of its sources' audio, only silence made up for
  // them (a microphone whose first audio came after the stop, a server
  // held from key to key): whatever fed its zeros, the user is told once
  // that nothing was recorded, not handed a file of silence.
  bool sourceAudio = false;
  for (int key = 0; key < kSourceKeys; ++key) sourceAudio = sourceAudio || fedAny_[key];
  const bool stopped = (state.load() & kRecorderStopRequested) && endCode_ == 0;
  const bool noAudio = e && (writer.GetPtsIn(AVRational{1, 1000000}) <= 0 || (stopped && !sourceAudio));
  const int result = writer.Close();
  if (result == 0 && noAudio && RemoveEmptyFile(writer, s)) return 0;
  if (result == 0 && endNs >= 0 && !writer.SystemPath().empty())
    DateFile(writer.SystemPath(), clock_->CaptureLocalTime(endNs));
  COutputCallInfo info;
  info.type = COutputCallInfo::kFileClosed;
  info.code = result;
  // The writer's last text: its error, or a note on a file closed well.
  info.text = writer.GetLastText();
  info.path = writer.GetPath();
  info.fileDevice = writer.WrittenFile().device;
  info.fileInode = writer.WrittenFile().inode;
  if (result != 0) WriteLine(info.text);
  Notify(info, s);
  return result;
}

bool COutputRecorder::RemoveEmptyFile(COutputFile& writer, const CArgOutput& s) {
  const std::string& file = writer.SystemPath();
  const COutputFile::FileIdentity written = writer.WrittenFile();
  struct stat st {};
  // Only the very file this recording wrote: its name may stand for
  // another by now.
  if (file.empty() || ::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != written.device ||
      st.st_ino != written.inode || ::unlink(file.c_str()) != 0) {
    AudioLog("the recording %s got no audio, and could not be removed", file.c_str());
    return false;
  }
  AudioLog("the recording %s got no audio: removed", file.c_str());
  // Out of the journal of files being written, as a file never made.
  if (s.output_call) s.output_call->OnFileNaming(writer.GetPath(), true);
  // After what it says of a source it went on without: the user learns
  // both why that source is not in it and that no file was left.
  if (!sourcesNote_.ends_with(kTextNothingRecorded))
    sourcesNote_ += (sourcesNote_.empty() ? L"" : L" ") + std::wstring(kTextNothingRecorded);
  return true;
}

int COutputRecorder::EndOnWriteFailure(COutputFile& writer, const CArgOutput& s, int rc) {
  const std::wstring text = writer.GetLastText();
  CloseOutput(writer, s);
  if (IsDiskFullError(rc)) {
    WriteLine(kTextDiskFull);
    return kOutputDiskFull;
  }
  WriteLine(text);
  return rc;
}

int COutputRecorder::HandOnToFile(COutputFile& writer, const CArgOutput& s) {
  const int rc = writer.HandToFile();
  return rc == 0 ? 0 : EndOnWriteFailure(writer, s, rc);
}

int COutputRecorder::EncodeMixed(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s, bool lastPart) {
  AVCodecContext* e = writer.Encoder();
  if (!e) return kOutputNoEncoder;
  int n = writer.FrameSize();
  if (lastPart) {
    // A source whose audio ends short of the other's (its placement
    // stepped forward by less than is filled, its last block ended before
    // the key) leaves the other's last audio for the mix to take.
    int paddedKey = 0;
    const int shorter = mixer.ReadySamples();
    const int padded = mixer.PadShorterToLonger(&paddedKey);
    if (padded < 0) {
      WriteLine(Utf8ToWide(mixer.LastError()));
      CloseOutput(writer, s);
      return padded;
    }
    if (padded > 0 && e->sample_rate > 0) {
      AudioLog("one source's audio ended %lld ms before the other's: silence beside the other's last audio",
               static_cast<long long>(padded) * 1000 / e->sample_rate);
      // The file ends with the longer source's last sample: the padding
      // is its last `padded` samples.
      const double end = static_cast<double>(sampleCounter_.load() + shorter + padded) / e->sample_rate;
      const double seconds = static_cast<double>(padded) / e->sample_rate;
      std::lock_guard<std::mutex> lock(gapsMutex_);
      paddedTail_ = {paddedKey, end - seconds, seconds, false};
    }
  }
  for (;;) {
    if (lastPart && !mixer.HasEnoughAll(n)) {
      // The audio up to the stop, to its last sample: a part-frame,
      // which the writer fills up with silence for an encoder that
      // takes no short last frame.
      lastPart = false;
      const int rest = mixer.ReadySamples();
      if (rest <= 0) return 0;
      n = rest;
    }
    int error = 0;
    AVFrame* frame = mixer.ReadMixedFrame(n, sampleCounter_.load(), &error);
    if (!frame) {
      if (error < 0) {
        WriteLine(Utf8ToWide(mixer.LastError()));
        CloseOutput(writer, s);
        return error;
      }
      return 0;
    }
    // A part that has its length is closed once the next part's first
    // audio is in hand: a recording that ends right at a part's end leaves
    // no part without audio behind. The next part is named by when that
    // first sample was captured, not by when the audio reached this
    // worker, which is later by the pipeline; taken before the close,
    // which frees this part's encoder.
    if (endCode_ == 0 && s.output_open_split && writer.GetPtsIn(AVRational{1, 1000}) >= s.output_split_time) {
      const int64_t nextPartNs =
          av_rescale_q(sampleCounter_.load(), AVRational{1, e->sample_rate}, AVRational{1, 1000000000});
      e = nullptr;
      int rc = CloseOutput(writer, s);
      if (rc != 0) rc = IsDiskFullError(rc) ? kOutputDiskFull : rc;
      else rc = OpenOutput(writer, s, nextPartNs);
      if (rc != 0) {
        av_frame_free(&frame);
        return rc;
      }
      e = writer.Encoder();
    }
    const int64_t counter = sampleCounter_.fetch_add(frame->nb_samples) + frame->nb_samples;
    const int rc = writer.EncodeFrame(frame, false);
    av_frame_free(&frame);
    if (rc != 0) return EndOnWriteFailure(writer, s, rc);

    // The file and the free space are looked at every quarter of a
    // second of audio, not for every frame: what is written in between
    // (a few kilobytes, 44 for 16-bit WAV) is nothing beside the room
    // kept, and each look is a system call that cost as much as the
    // rest of the frame's handling.
    if (endCode_ == 0 && (diskCheckedAt_ < 0 || counter - diskCheckedAt_ >= e->sample_rate / 4)) {
      diskCheckedAt_ = counter;
      // The file's length as it stands, with what was just encoded.
      if (const int handed = HandOnToFile(writer, s)) return handed;
      endCode_ = CheckOutputFile(writer);
    }
    if (endCode_ == 0 && counter - sourcesCheckedAt_ >= e->sample_rate) {
      sourcesCheckedAt_ = counter;
      endCode_ = CheckSources();
    }
  }
}

int COutputRecorder::CheckOutputFile(COutputFile& writer) {
  // Only a removed folder ends the recording. A file that lost its name
  // alone (in a folder another user may write, he may take it away or put
  // something in its place) is still written through its descriptor and
  // gets a name again when it is closed.
  if (writer.FolderWasRemoved()) {
    WriteLine(L"the folder of the file being recorded was removed: " + writer.GetPath());
    return kOutputFolderRemoved;
  }
  uint64_t freeBytes = 0, totalBytes = 0;
  std::wstring diskError;
  // The room kept at the file's end counts as free: it is there for this
  // recording's audio.
  const uint64_t unused = writer.UnusedWriteReserve();
  const bool low = GetDiskSpace(GetPathDir(writer.GetPath()), freeBytes, totalBytes, diskError) &&
                   freeBytes + unused < kMinFreeDiskBytes;
  // Topped up once half of it is used, not at every look: each top-up is
  // an allocation in the file system, which cost more than the rest of
  // the look together.
  if (low || (unused < kWriteReserveBytes / 2 && !writer.KeepWriteReserve())) {
    WriteLine(L"the volume of " + writer.GetPath() + L" is nearly full: the recording ends");
    return kOutputDiskFull;
  }
  return 0;
}
