// The recorder's life around its worker: the sources' packets taken in and
// queued (the pauses and the stop cut audio placed by its arrival as it
// comes), the worker that takes the queue and feeds the mix until the stop,
// and the end's report with the sources given back.
#include "audio/OutputRecorder.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "audio/AudioMixer.h"
#include "audio/AudioRecoder.h"
#include "audio/OutputFile.h"
#include "../AudioLog.h"
#include "../SaturatingCast.h"
#include "../WakeSignal.h"
#include "AwaitedTries.h"
#include "CarriedSources.h"
#include "HandOnRuns.h"
#include "RecordingClock.h"
#include "StopCatchUp.h"
#include "base/CodePage.h"
#include "base/DiskSpace.h"
#include "base/FileNaming.h"
#include "capture-host/CaptureHost.h"
#include "capture-host/DeliveryBatch.h"

const wchar_t* const kTextNoSource = L"没有可录制的音频源。";
const wchar_t* const kTextSoundServerNotAnswering = L"声音服务没有响应，无法录音。";
const wchar_t* const kTextWithoutSystemSound = L"系统声音无法录制，本次录音只有麦克风的声音。";
const wchar_t* const kTextWithoutMicrophone = L"麦克风无法录制，本次录音只有系统声音。";
const wchar_t* const kTextSoundServerLost = L"声音服务已断开，录制已停止。";
const wchar_t* const kTextDiskFullKeptWhole = L"磁盘空间不足，录音已完整保存。";
const wchar_t* const kTextGapsFilled = L"录音中有 %.1f 秒声音服务没有送来声音，那里是静音。";

namespace {

// How often the sources are looked at while their stand-in silence is
// held, when nothing is encoded.
constexpr std::chrono::seconds kSourcesCheckEvery{1};

}  // namespace

COutputRecorder::COutputRecorder()
    : clock_(std::make_unique<CRecordingClock>()),
      wake_(std::make_unique<CWakeSignal>()),
      carried_(std::make_unique<carried::Sources>()) {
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

bool COutputRecorder::HoldsSourceAudio() const {
  // A start waiting for the last stop's work has none yet: what is fed
  // meanwhile is the last recording's.
  if (StartPending()) return false;
  for (const std::atomic<bool>& fed : fedAny_)
    if (fed) return true;
  return false;
}

int64_t COutputRecorder::CaptureClockNs(int key) const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - openedAt_[key])
      .count();
}

using stop_catch_up::SteadyNs;
void COutputRecorder::SetVolume(int key, float volume) {
  auto command = std::make_shared<CCmdProcessSetVolume>(key, SaturatingCast<int>(volume * 255.0, 0));
  command->atNs = SteadyNs(std::chrono::steady_clock::now());
  commands_.Push(std::move(command));
  wake_->Signal();
}

int COutputRecorder::OnCapture(CAudioPacket& packet) {
  if (packet.tag >= 0 && packet.tag < kSourceKeys) {
    std::lock_guard<std::mutex> lock(tapsMutex_);
    if (IProcessCapture* tap = taps_[packet.tag]) tap->OnCapture(packet);
  }
  // Kept for a start pressed during a stop's work, and held there while no
  // recording has the source yet.
  if (!carried_->Take(packet)) return 0;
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
    if (unwokenNs_[key].fetch_add(length) + length < hand_on_runs::kWakeAfterQueuedNs) return 0;
    unwokenNs_[key] = 0;
  }
  // A source hands on a fragment's blocks in one batch: one wake for all.
  capture_host::AfterDelivery(&COutputRecorder::WakeWorker, wake_.get());
  return 0;
}

void COutputRecorder::WakeWorker(void* wake) { static_cast<CWakeSignal*>(wake)->Signal(); }

int COutputRecorder::HandleCommands(CCmdQueue::Commands& commands, CAudioMixer& mixer, COutputFile& writer,
                                    const CArgOutput& s) {
  while (!commands.empty()) {
    std::shared_ptr<ICmd> command = std::move(commands.front());
    commands.pop_front();
    if (command->type() == CCmdProcessSetVolume::kType) {
      auto& c = static_cast<CCmdProcessSetVolume&>(*command);
      // Taken where it was clicked in the source's audio (FeedRipe): a
      // source hands its audio on in runs of up to 300 ms, and a mute taken
      // for the run it came behind silenced what was heard before the click.
      if (c.atNs != 0 && c.key >= 0 && c.key < kSourceKeys) volumes_[c.key].push_back({c.atNs, c.volume});
      else mixer.SetVolume(c.key, c.volume);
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
  OpenAwaitedSources();
  if (const int rc = FeedAwaitedSilence(mixer, writer, s, false)) return rc;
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
    // A source that cannot be set up yet is rebuilt from its first packet;
    // one awaiting its server is silent in the encoder's format until then.
    const bool awaited = f.key >= 0 && f.key < kSourceKeys && await_[f.key] != Await::kNone;
    AddSourceFifo(mixer, writer, f.key, awaited ? writer.Encoder()->sample_rate : f.rate,
                  awaited ? writer.Encoder()->ch_layout.nb_channels : f.channels,
                  SaturatingCast<int>(volume * 255.0, 0), f.speakers);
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
  for (std::atomic<bool>& fed : fedAny_) fed = false;
  for (int64_t& until : fedUntilNs_) until = 0;
  for (bool& said : followsOnSaid_) said = false;
  for (bool& said : pulledBackSaid_) said = false;
  for (auto& changes : volumes_) changes.clear();
  for (int64_t& at : reopenedAtNs_) at = 0;
  for (int64_t& fed : awaitSilenceNs_) fed = 0;
  awaitTriedAt_ = std::chrono::steady_clock::now();
  beginSettled_ = false;
  reconnecting_.clear();
  endCode_ = 0;

  for (;;) {
    bool awaiting = false;
    for (const std::atomic<Await>& a : await_) awaiting = awaiting || a == Await::kAwaiting;
    if (awaiting) wake_->WaitFor(static_cast<long>(awaited::kTryEvery.count()));
    else wake_->Wait();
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

  int rc = FeedSilentSources(mixer, writer, s);
  if (rc == 0) rc = FeedAwaitedSilence(mixer, writer, s, true);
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
    // Left open during a stop's work for a start pressed meanwhile.
    for (auto& [key, source] : sources_)
      if (!GiveBackKeptSource(source) && !CarrySource(key, source)) source->Stop();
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
  // A take removed as holding none of its sources' audio says just that
  // (and which source it went on without): how long each was kept silent
  // is no news then.
  info.note = sourcesNote_;
  if (!sourcesNote_.ends_with(kTextNothingRecorded)) {
    info.note += AwaitedNote();
    if (const std::wstring gaps = GapsNote(); !gaps.empty()) info.note += (info.note.empty() ? L"" : L" ") + gaps;
  }
  if (!info.note.empty()) WriteLine(info.note);
  for (std::atomic<bool>& fed : fedAny_) fed = false;  // none under way
  info.path = path;
  if (!s.output_call) return 0;
  info.semaphore = s.output_done;
  return s.output_call->OnOutput(&info);
}
