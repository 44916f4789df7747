#include "audio/OutputRecorder.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>
#include <vector>

#include "audio/AudioMixer.h"
#include "audio/AudioRecoder.h"
#include "audio/OutputFile.h"
#include "../AudioLog.h"
#include "../SaturatingCast.h"
#include "../WakeSignal.h"
#include "RecordingClock.h"
#include "StopCatchUp.h"
#include "base/CodePage.h"
#include "base/DiskSpace.h"
#include "base/FileNaming.h"
#include "capture-host/CaptureHost.h"
#include "capture-host/DeliveryBatch.h"

extern "C" {
#include <libavutil/mathematics.h>
}

const wchar_t* const kTextNoSource = L"没有可录制的音频源。";
const wchar_t* const kTextSoundServerNotAnswering = L"声音服务没有响应，无法录音。";
const wchar_t* const kTextWithoutSystemSound = L"系统声音无法录制，本次录音只有麦克风的声音。";
const wchar_t* const kTextWithoutMicrophone = L"麦克风无法录制，本次录音只有系统声音。";
const wchar_t* const kTextSoundServerLost = L"声音服务已断开，录制已停止。";
const wchar_t* const kTextDiskFullKeptWhole = L"磁盘空间不足，录音已完整保存。";

namespace {

// How often the sources are looked at while their stand-in silence is
// held, when nothing is encoded.
constexpr std::chrono::seconds kSourcesCheckEvery{1};
// How long a recording waits for the sound server to come back before it
// ends: a restart of the server (a desktop update) takes a second or two.
constexpr std::chrono::seconds kReconnectWithin{5};

}  // namespace

COutputRecorder::COutputRecorder()
    : clock_(std::make_unique<CRecordingClock>()), wake_(std::make_unique<CWakeSignal>()) {
  commands_.SetCapacity(kRecorderQueueCapacity);
  keptTap_.owner = this;
}

COutputRecorder::~COutputRecorder() {
  Stop();
  {
    std::lock_guard<std::mutex> wish(wishMutex_);
    keeperEnds_ = true;
    keptChanged_.notify_all();
  }
  if (keeper_.joinable()) keeper_.join();
}

int64_t COutputRecorder::GetElapsedMs() const { return clock_->ElapsedMs(); }

int64_t COutputRecorder::GetWrittenMs() const {
  const int rate = encoderRate_.load();
  return rate > 0 ? sampleCounter_.load() * 1000 / rate : 0;
}

int64_t COutputRecorder::CaptureClockNs(int key) const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - openedAt_[key])
      .count();
}

using stop_catch_up::SteadyNs;

int64_t COutputRecorder::PlacePacket(const CAudioPacket& packet, int64_t length) {
  std::atomic<int64_t>& reach = capturedNs_[packet.tag];
  // Silence made up here, a block the server had not timed yet, or a
  // stream opened at the start (whose first answers the server gives
  // before its source's audio runs steadily): right after the source's
  // last audio.
  if (packet.capturedAtNs == 0 || !opened_[packet.tag] || !placedByServer_[packet.tag]) return reach.fetch_add(length);
  // Where the server says its audio was captured, whenever it arrives.
  const int64_t at = packet.capturedAtNs - SteadyNs(openedAt_[packet.tag]);
  int64_t was = reach.load();
  while (was < at + length && !reach.compare_exchange_weak(was, at + length)) {
  }
  return at;
}

void COutputRecorder::SetVolume(int key, float volume) {
  commands_.Push(std::make_shared<CCmdProcessSetVolume>(key, SaturatingCast<int>(volume * 255.0, 0)));
  wake_->Signal();
}

int COutputRecorder::OnCapture(CAudioPacket& packet) {
  if (packet.tag >= 0 && packet.tag < kSourceKeys) {
    std::lock_guard<std::mutex> lock(tapsMutex_);
    if (IProcessCapture* tap = taps_[packet.tag]) tap->OnCapture(packet);
  }
  return HandOn(packet);
}

int COutputRecorder::HandOn(CAudioPacket& packet) {
  // No recording takes it (a kept source's last audio after its end).
  if (!(state.load() & kRecorderRecording)) return 0;
  // Counted paused or not: a stop compares it with the clock.
  // Pauses and the stop cut each source at the moment of the command in
  // its own audio, not when its audio happens to arrive.
  bool timed = false;
  int64_t length = 0;  // of the packet as the source handed it on, cut or not
  if (packet.tag >= 0 && packet.tag < kSourceKeys && packet.rate > 0 && packet.frames > 0) {
    length = static_cast<int64_t>(packet.frames) * 1000000000 / packet.rate;
    const int64_t at = PlacePacket(packet, length);
    lastRate_[packet.tag] = packet.rate;
    lastChannels_[packet.tag] = packet.channels;
    NoteDelivery(packet);
    if (stopAtNs_[packet.tag].load() != INT64_MAX) {
      // A stop is waiting for this source: the lock orders this hand-on
      // before the stop's next look, so the wake cannot be missed.
      { std::lock_guard<std::mutex> lock(catchUpMutex_); }
      caughtUp_.notify_all();
    }
    if (at >= stopAtNs_[packet.tag].load()) return 0;
    timed = opened_[packet.tag];
    if (timed) packet.capturedAtNs = SteadyNs(openedAt_[packet.tag]) + at;
    // Audio placed where the server says it was captured is cut by the
    // pauses and the stop once it has been played (FeedRipe): a sink's
    // monitor hands it on ahead, before a key that falls in it. Audio
    // placed by its arrival is cut now, by the commands so far.
    if (!placedByServer_[packet.tag]) {
      CutPausedAndStopped(packet, at, INT64_MIN);
      if (packet.frames <= 0) {
        // Paused: the audio queued up to the pause goes to the file now,
        // not when the recording resumes (a process killed meanwhile
        // loses it).
        if (unwokenNs_[packet.tag].exchange(0) > 0)
          capture_host::AfterDelivery(&COutputRecorder::WakeWorker, wake_.get());
        return 0;
      }
    }
  }
  if (state.load() & kRecorderStopRequested) return 0;
  // A packet of no known source time can only go by the state now.
  if (!timed && (state.load() & kRecorderPaused)) return 0;
  const int key = packet.tag;
  // The packet is the capture worker's to discard after this call: its
  // samples move into the command instead of being copied.
  commands_.Push(std::make_shared<CCmdProcessCapture>(key, std::make_unique<CAudioPacket>(std::move(packet))));
  // One wake a run of the source: a watched source's fragments wait in the
  // queue until a run's worth is there (each wake costs the worker a
  // handling of the queue and a write to the file). A packet of no known
  // source time wakes it at once.
  if (length > 0) {
    if (unwokenNs_[key].fetch_add(length) + length < kWakeAfterQueuedNs) return 0;
    unwokenNs_[key] = 0;
  }
  // A source hands on a fragment's blocks in one batch: one wake for all.
  capture_host::AfterDelivery(&COutputRecorder::WakeWorker, wake_.get());
  return 0;
}

void COutputRecorder::WakeWorker(void* wake) { static_cast<CWakeSignal*>(wake)->Signal(); }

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
  const int result = writer.Close();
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

int COutputRecorder::AddSourceFifo(CAudioMixer& mixer, COutputFile& writer, int key, int rate, int channels, int volume,
                                   uint64_t speakers) {
  AVCodecContext* e = writer.Encoder();
  auto* fifo = new CAudioFifo;
  const int rc = fifo->Init(rate, channels, e->sample_fmt, e->sample_rate, e->ch_layout.nb_channels, speakers);
  fifo->SetVolume(volume);
  std::lock_guard<std::mutex> lock(sourcesMutex_);
  mixer.AddInput(key, fifo);
  return rc;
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
    const int padded = mixer.PadShorterToLonger();
    if (padded < 0) {
      WriteLine(Utf8ToWide(mixer.LastError()));
      CloseOutput(writer, s);
      return padded;
    }
    if (padded > 0 && e->sample_rate > 0)
      AudioLog("one source's audio ended %lld ms before the other's: silence beside the other's last audio",
               static_cast<long long>(padded) * 1000 / e->sample_rate);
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

int COutputRecorder::CheckSources() {
  using Clock = std::chrono::steady_clock;
  std::lock_guard<std::mutex> lock(sourcesMutex_);
  bool lost = false;
  for (auto& [key, source] : sources_) {
    CAudioDev& device = source->Device();
    const bool reconnecting = reconnecting_.count(key) > 0;
    // Its stream ended, or a reopen has failed and left it closed.
    if (!device.IsLost() && !(reconnecting && !device.IsOpened())) {
      reconnecting_.erase(key);
      continue;
    }
    const std::string name = WideToUtf8(source->GetName());
    if (reconnecting_.empty()) sourcesLostSince_ = Clock::now();
    if (!reconnecting) {
      reconnecting_.insert(key);
      AudioLog("the capture of \"%s\" was lost with the sound server: reconnecting", name.c_str());
    }
    // The same device again, on the server that came back (a desktop
    // update restarts it); until then the source stands in with silence.
    if (source->Restart() == 0) {
      AudioLog("the capture of \"%s\" is back after %.1f s without the sound server", name.c_str(),
               std::chrono::duration<double>(Clock::now() - sourcesLostSince_).count());
      reconnecting_.erase(key);
      continue;
    }
    lost = true;
  }
  if (!lost) return 0;
  if (Clock::now() - sourcesLostSince_ < kReconnectWithin) return 0;
  AudioLog("the sound server did not come back within %lld s: the recording ends",
           static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kReconnectWithin).count()));
  WriteLine(kTextSoundServerLost);
  return kOutputSoundServerLost;
}

int COutputRecorder::EndByItself(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s) {
  // The recording ends now, as at a stop: its time stops here, and the
  // audio captured up to now, still queued or on its way from the
  // server, goes into the file, into the room kept at its end. When the
  // user's stop came first, its moment stands: the recording is whole up
  // to it, the volume's state aside.
  const bool stoppedFirst = StopMomentTaken();
  TakeEndMoment();
  int rc = 0;
  // What arrives meanwhile is written as it comes; the user's stop ends
  // the wait (it has its own moment, earlier than this one's end).
  const auto writeWhatCame = [&](std::chrono::milliseconds most) {
    wake_->WaitFor(static_cast<int>(most.count()));
    CCmdQueue::Commands pending = commands_.TakeAll();
    rc = HandleCommands(pending, mixer, writer, s);
    return rc == 0 && !(state.load() & kRecorderStopRequested);
  };
  if (stoppedFirst) {
    // That stop already waits for the audio up to its moment, on its own
    // thread: a second wait beside it would decide about the same sources
    // again, and pad them, with what it saw before the last of it came.
    while (writeWhatCame(std::chrono::milliseconds(100))) {
    }
  } else {
    CatchUpWithEnd(writeWhatCame);
  }
  state.fetch_or(kRecorderStopRequested);
  if (rc == 0) {
    CCmdQueue::Commands pending = commands_.TakeAll();
    rc = HandleCommands(pending, mixer, writer, s);
  }
  if (rc == 0) rc = EncodeMixed(mixer, writer, s, true);
  if (rc != 0) return rc;  // the file was closed with the error
  const int closed = CloseOutput(writer, s);
  if (endCode_ == kOutputDiskFull) WriteLine(stoppedFirst && closed == 0 ? kTextDiskFullKeptWhole : kTextDiskFull);
  if (endCode_ == kOutputFolderRemoved) WriteLine(kTextFolderRemoved);
  if (endCode_ == kOutputSoundServerLost) WriteLine(kTextSoundServerLost);
  return endCode_;
}

int COutputRecorder::HandleCommands(CCmdQueue::Commands& commands, CAudioMixer& mixer, COutputFile& writer,
                                    const CArgOutput& s) {
  while (!commands.empty()) {
    std::shared_ptr<ICmd> command = std::move(commands.front());
    commands.pop_front();
    if (command->type() == CCmdProcessSetVolume::kType) {
      auto& c = static_cast<CCmdProcessSetVolume&>(*command);
      mixer.SetVolume(c.key, c.volume);
      continue;
    }
    if (command->type() != CCmdProcessCapture::kType) continue;
    auto& c = static_cast<CCmdProcessCapture&>(*command);
    if (!mixer.GetInput(c.key) || !c.packet || c.packet->frames <= 0) continue;  // not a source of this recording
    std::vector<std::unique_ptr<CAudioPacket>>& held = heldStandIns_[c.key];
    if (c.packet->standIn && HoldStandIn(c.key)) {
      held.push_back(std::move(c.packet));
      continue;
    }
    if (!held.empty()) {
      // The source is back: the time it was away is filled, before its
      // audio goes on.
      AudioLog("source %d is back: %zu stand-in blocks held while it was lost are written", c.key, held.size());
      for (std::unique_ptr<CAudioPacket>& standIn : held) ripening_[c.key].push_back(std::move(standIn));
      held.clear();
    }
    ripening_[c.key].push_back(std::move(c.packet));
  }
  if (const int rc = FeedRipe(mixer, writer, s, state.load() & kRecorderStopRequested)) return rc;
  // Nothing is encoded while the stand-ins are held: the sources are
  // looked at from here, or the recording would wait for the server for
  // ever.
  bool holding = false;
  for (const auto& [key, held] : heldStandIns_) holding = holding || !held.empty();
  if (holding && endCode_ == 0 && std::chrono::steady_clock::now() - sourcesCheckedTime_ >= kSourcesCheckEvery) {
    sourcesCheckedTime_ = std::chrono::steady_clock::now();
    endCode_ = CheckSources();
  }
  // The frames of this wake go to the file in one write: a write per frame
  // cost a system call (and a look at the file's length) for every 26 ms
  // of mp3.
  return HandOnToFile(writer, s);
}

bool COutputRecorder::HoldStandIn(int key) {
  std::lock_guard<std::mutex> lock(sourcesMutex_);
  if (!sources_.count(key)) return false;
  // One source still live keeps the mix going: its audio needs the lost
  // one's silence beside it.
  for (auto& [k, source] : sources_)
    if (!source->Device().IsLost() && source->Device().IsOpened()) return false;
  return true;
}

bool COutputRecorder::SettleBegin(bool all) {
  if (beginSettled_) return true;
  // A source with audio from the key on (the system sound) holds the
  // file's beginning there: a microphone whose first audio comes later is
  // silent before it, rather than the other's audio cut to it.
  for (int key = 0; key < kSourceKeys; ++key)
    if (opened_[key] && !beginsAtFirstAudio_[key]) return beginSettled_ = true;
  int64_t begin = beginAtNs_.load();
  for (int key = 0; key < kSourceKeys; ++key) {
    if (!opened_[key] || !beginsAtFirstAudio_[key]) continue;
    if (ripening_[key].empty()) {
      if (!all) return false;
      continue;
    }
    // Silence standing in for it (a device that captures nothing) tells
    // no moment: the file begins as it would without.
    if (const int64_t first = ripening_[key].front()->capturedAtNs; first != 0) begin = std::max(begin, first);
  }
  // Nothing captured before the stop: the file keeps its time, the source
  // silent in it (beside the other source's audio).
  if (const int64_t end = endAtNs_.load(); end != 0 && begin >= end) begin = beginAtNs_.load();
  if (begin > beginAtNs_.load()) {
    AudioLog("the recording begins with its sources' first audio, %lld ms after they opened",
             static_cast<long long>((begin - beginAtNs_.load()) / 1000000));
    clock_->StartLater(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(begin)));
    beginAtNs_ = begin;
  }
  beginSettled_ = true;
  return true;
}

int COutputRecorder::FeedRipe(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s, bool all) {
  // Nothing goes to the file before it is known where the file begins.
  if (!SettleBegin(all)) return 0;
  const int64_t now = SteadyNs(std::chrono::steady_clock::now());
  for (int key = 0; key < kSourceKeys; ++key) {
    std::deque<std::unique_ptr<CAudioPacket>>& waiting = ripening_[key];
    while (!waiting.empty()) {
      CAudioPacket& p = *waiting.front();
      const bool timed = p.capturedAtNs != 0 && p.rate > 0 && opened_[key];
      const bool byServer = timed && placedByServer_[key];
      if (byServer && begun_[key]) FollowOn(p, key);
      const int64_t endNs = timed ? p.capturedAtNs + static_cast<int64_t>(p.frames) * 1000000000 / p.rate : 0;
      // Its audio is yet to be played: a pause or the stop may still fall
      // in it.
      if (byServer && !all && endNs > now) break;
      std::unique_ptr<CAudioPacket> packet = std::move(waiting.front());
      waiting.pop_front();
      if (timed) {
        const int64_t opened = SteadyNs(openedAt_[key]);
        const int64_t at = packet->capturedAtNs - opened, beginAt = beginAtNs_.load() - opened;
        const int64_t length = static_cast<int64_t>(packet->frames) * 1000000000 / packet->rate;
        const bool first = !begun_[key] && packet->channels > 0;
        if (first) {
          begun_[key] = true;
          if (byServer && at > beginAt)
            if (const int rc = FeedLeadSilence(mixer, writer, s, *packet, at - beginAt)) return rc;
        } else if (byServer && at - fedUntilNs_[key] >= kServerSkipNs) {
          if (const int rc = FeedSkipSilence(mixer, writer, s, *packet, fedUntilNs_[key], at, beginAt)) return rc;
        } else if (byServer && at - fedUntilNs_[key] >= length) {
          // Not filled (kServerSkipNs), but told: the source's audio after
          // it stands that much earlier in the file, and a mix ends with
          // that much of silence beside the other source.
          AudioLog(
              "source %d: the server placed its audio %lld ms after the end of what came before it, %lld ms into "
              "the recording: it goes on right after it",
              key, static_cast<long long>((at - fedUntilNs_[key]) / 1000000),
              static_cast<long long>(std::max<int64_t>(0, fedUntilNs_[key] - beginAt) / 1000000));
        }
        // The first audio sets where the source's audio ends, also when the
        // server placed it before the open (what the source captured just
        // before its stream began): what follows goes on from there and is
        // cut at the file's beginning like it, not moved up to it.
        if (byServer) fedUntilNs_[key] = first ? at + length : std::max(fedUntilNs_[key], at + length);
        // Audio placed by its arrival had its pauses and stop cut as it
        // came: only what came before the file's beginning goes here.
        if (byServer) CutPausedAndStopped(*packet, at, beginAt);
        else CutPausedAndStopped(*packet, at, beginAt, /*beginOnly=*/true);
      }
      if (packet->frames <= 0) continue;
      if (const int rc = FeedSource(mixer, writer, s, key, *packet)) return rc;
    }
  }
  return 0;
}

void COutputRecorder::FollowOn(CAudioPacket& packet, int key) {
  // A stream's frames follow one another: audio the server's answers now
  // place before the end of what was fed already (its estimate of the
  // stream's start stepped back) goes on from that end. Fed where placed,
  // that stretch of time would be in the file twice, and every key after
  // it would cut the audio that much later.
  const int64_t follows = SteadyNs(openedAt_[key]) + fedUntilNs_[key];
  if (packet.capturedAtNs >= follows) {
    followsOnSaid_[key] = false;
    return;
  }
  const int64_t back = follows - packet.capturedAtNs;
  // Said once a step, not for each packet after it.
  if (back >= static_cast<int64_t>(packet.frames) * 1000000000 / packet.rate &&
      !std::exchange(followsOnSaid_[key], true))
    AudioLog(
        "source %d: the server placed its audio %lld ms before the end of what came before it: it follows on "
        "from there",
        key, static_cast<long long>(back / 1000000));
  packet.capturedAtNs = follows;
}

int COutputRecorder::FeedLeadSilence(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s,
                                     const CAudioPacket& first, int64_t lead) {
  // A stream has no audio for what was captured before the server ran it
  // (a sink's monitor: what the sink rendered before it connected): the
  // source keeps its time beside the others, and nothing from later takes
  // the place of what it never had.
  AudioLog("source %d: none of its stream's audio was captured in the recording's first %lld ms: silence there",
           first.tag, static_cast<long long>(lead / 1000000));
  for (int64_t left = stop_catch_up::FramesIn(lead, first.rate); left > 0;) {
    const int count = static_cast<int>(std::min<int64_t>(left, first.rate));
    left -= count;
    CAudioPacket silence(count, first.channels, first.rate, PacketMilliseconds(count, first.rate), first.tag);
    silence.speakers = first.speakers;
    if (const int rc = FeedSource(mixer, writer, s, first.tag, silence)) return rc;
  }
  return 0;
}

int COutputRecorder::FeedSkipSilence(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s,
                                     const CAudioPacket& next, int64_t fromNs, int64_t toNs, int64_t beginAt) {
  // Silence keeps the source's time where the server handed nothing on,
  // cut by the pauses and the stop as its audio would be: nothing after
  // moves earlier in the file, and the file is as long as its keys.
  AudioLog(
      "source %d: the server handed on nothing for %lld ms of its audio, %lld ms into the recording (it "
      "dropped what it could not keep): silence stands in",
      next.tag, static_cast<long long>((toNs - fromNs) / 1000000),
      static_cast<long long>(std::max<int64_t>(0, fromNs - beginAt) / 1000000));
  for (int64_t at = fromNs; at < toNs;) {
    const int count = static_cast<int>(std::min<int64_t>(stop_catch_up::FramesIn(toNs - at, next.rate), next.rate));
    if (count <= 0) break;
    CAudioPacket silence(count, next.channels, next.rate, PacketMilliseconds(count, next.rate), next.tag);
    silence.speakers = next.speakers;
    const int64_t length = static_cast<int64_t>(count) * 1000000000 / next.rate;
    CutPausedAndStopped(silence, at, beginAt);
    at += length;
    if (silence.frames <= 0) continue;
    if (const int rc = FeedSource(mixer, writer, s, next.tag, silence)) return rc;
  }
  return 0;
}

int COutputRecorder::FeedSource(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s, int key,
                                const CAudioPacket& p) {
  CAudioFifo* fifo = mixer.GetInput(key);
  if (!fifo) return 0;
  // Silence standing in for a source names no speakers: it fits any.
  const bool otherSpeakers = p.speakers != 0 && p.speakers != fifo->SourceSpeakers();
  if (p.channels != fifo->SourceChannels() || p.rate != fifo->SourceRate() || otherSpeakers) {
    // The device changed its format: encode what the old FIFO still
    // makes whole, then start over in the new format.
    int rc = EncodeMixed(mixer, writer, s);
    if (rc != 0) return rc;
    rc = AddSourceFifo(mixer, writer, key, p.rate, p.channels, fifo->GetVolume(), p.speakers);
    fifo = mixer.GetInput(key);
    if (rc < 0) return 0;
  }
  const int written = fifo->Write(p.samples.data(), p.frames);
  if (written < 0) {
    WriteLine(L"resampling failed for source " + std::to_wstring(key));
    return 0;
  }
  return mixer.HasEnoughAll(writer.FrameSize()) ? EncodeMixed(mixer, writer, s) : 0;
}

void COutputRecorder::WorkerMain(CArgOutput s) {
  pthread_setname_np(pthread_self(), "qv recorder");
  COutputFile writer;
  CAudioMixer mixer;

  struct SourceFormat {
    int key, rate, channels;
    uint64_t speakers;
  };
  std::vector<SourceFormat> formats;
  {
    std::lock_guard<std::mutex> lock(sourcesMutex_);
    for (auto& [key, source] : sources_) {
      int frames = 0, channels = 0, ms = 0, rate = 0;
      source->Device().GetFormat(frames, channels, ms, rate);
      formats.push_back({key, rate, channels, source->Device().GetSpeakers()});
    }
  }
  if (formats.empty()) {
    // A server that does not answer is no missing device: the user is told
    // which it was.
    WriteLine(worstOpen_ == capture_host::HostUnavailable ? kTextSoundServerNotAnswering : kTextNoSource);
    ReportResult(kOutputNoStream, L"", s);
    return;
  }

  const int opened = OpenOutput(writer, s, 0);
  if (opened != 0) {
    ReportResult(opened, L"", s);
    return;
  }

  for (const SourceFormat& f : formats) {
    const double volume = f.key == 0 ? s.output_mic_volume : s.output_speaker_volume;
    // A source that cannot be set up yet is rebuilt from its first packet.
    AddSourceFifo(mixer, writer, f.key, f.rate, f.channels, SaturatingCast<int>(volume * 255.0, 0), f.speakers);
  }
  // Record the sources there are: both mixed only when both opened.
  if (formats.size() == 2) mixer.SetMode(CAudioMixer::kBoth);
  else mixer.SetMode(formats.front().key == 0 ? CAudioMixer::kMicrophone : CAudioMixer::kSystemSound);
  sampleCounter_ = 0;
  encoderRate_ = writer.Encoder()->sample_rate;
  diskCheckedAt_ = -1;
  sourcesCheckedAt_ = 0;
  sourcesCheckedTime_ = {};
  heldStandIns_.clear();
  for (auto& waiting : ripening_) waiting.clear();
  for (bool& begun : begun_) begun = false;
  for (int64_t& until : fedUntilNs_) until = 0;
  for (bool& said : followsOnSaid_) said = false;
  beginSettled_ = false;
  reconnecting_.clear();
  endCode_ = 0;

  for (;;) {
    wake_->Wait();
    ++workerWakes_;
    if (tapsChanged_.exchange(false)) FitRunsToTaps();
    const bool stopping = state.load() & kRecorderStopRequested;
    // Packets that arrived before the stop still belong to the file.
    CCmdQueue::Commands pending = commands_.TakeAll();
    int rc = HandleCommands(pending, mixer, writer, s);
    if (rc == 0 && endCode_ != 0) rc = EndByItself(mixer, writer, s);
    if (rc != 0) {
      ReportResult(rc, writer.GetPath(), s);
      return;
    }
    if (stopping) break;
  }

  int rc = 0;
  // A source placed by the server that had captured nothing by the stop
  // (a stream the server ran only after it): silence beside the other
  // source's audio, as long as the recording, rather than an empty file.
  // One that handed on nothing at all (opened after the stop's key) takes
  // the format its device opened with.
  if (const int64_t end = endAtNs_.load(); end != 0)
    for (int key = 0; key < kSourceKeys && rc == 0; ++key) {
      CAudioFifo* fifo = mixer.GetInput(key);
      if (!opened_[key] || !placedByServer_[key] || begun_[key] || !fifo) continue;
      const int rate = lastRate_[key] > 0 ? lastRate_[key].load() : fifo->SourceRate();
      const int channels = lastChannels_[key] > 0 ? lastChannels_[key].load() : fifo->SourceChannels();
      if (rate <= 0 || channels <= 0) continue;
      const CAudioPacket format(0, channels, rate, 0, key);
      rc = FeedLeadSilence(mixer, writer, s, format, end - beginAtNs_.load());
    }
  if (rc == 0) rc = EncodeMixed(mixer, writer, s, true);
  if (rc == 0) {
    rc = CloseOutput(writer, s);
    if (IsDiskFullError(rc)) {
      WriteLine(kTextDiskFull);
      rc = kOutputDiskFull;
    } else if (rc == 0 && endCode_ == kOutputDiskFull) {
      // The volume ran low with the stop's last audio: the file is whole,
      // and the user is told the volume is full before the next recording.
      WriteLine(kTextDiskFullKeptWhole);
      rc = kOutputDiskFull;
    }
  }
  ReportResult(rc, writer.GetPath(), s);
}

int COutputRecorder::ReportResult(int code, const std::wstring& path, const CArgOutput& s) {
  size_t held = 0;
  for (const auto& [key, blocks] : heldStandIns_) held += blocks.size();
  // The sources never came back: the time stood in for was not recorded.
  if (held > 0) AudioLog("the recording ended without its sources: %zu stand-in blocks held for them left out", held);
  heldStandIns_.clear();
  for (auto& waiting : ripening_) waiting.clear();
  {
    std::lock_guard<std::mutex> lock(sourcesMutex_);
    for (auto& [key, source] : sources_)
      if (!GiveBackKeptSource(source)) source->Stop();
    sources_.clear();
  }
  // The sources are closed: no audio is on its way any more, and the
  // next Stop (or Start) must not wait for any.
  for (int key = 0; key < kSourceKeys; ++key) opened_[key] = false;
  commands_.Clear();
  sampleCounter_ = 0;
  encoderRate_ = 0;
  clock_->Stop();
  state.exchange(0);

  COutputCallInfo info;
  info.type = COutputCallInfo::kRecordingEnded;
  info.code = code;
  info.text = GetLastText();
  info.note = sourcesNote_;
  if (!sourcesNote_.empty()) WriteLine(sourcesNote_);
  info.path = path;
  if (!s.output_call) return 0;
  info.semaphore = s.output_done;
  return s.output_call->OnOutput(&info);
}
