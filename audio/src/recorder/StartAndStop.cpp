// A recording's start and stop: the phases they move it through, the
// sources opened (off the caller's thread for a window), and the stop's
// work on a thread of its own.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "audio/AudioRecoder.h"
#include "audio/OutputRecorder.h"
#include "../AudioLog.h"
#include "../WakeSignal.h"
#include "CarriedSources.h"
#include "RecordingClock.h"
#include "StopCatchUp.h"
#include "capture-host/CaptureHost.h"

bool COutputRecorder::StartSource(int key, const std::wstring& name, const std::wstring& id, int loopback) {
  std::lock_guard<std::mutex> lock(sourcesMutex_);
  if (TakeCarriedSource(key, name, id, loopback)) return true;
  std::unique_ptr<CAudioRecoder>& source = sources_[key];
  std::chrono::steady_clock::time_point keptOpenedAt;
  if (!source && key == 1) source = TakeKeptSource(name, id, loopback, keptOpenedAt);
  if (source && source->GetSink() == &keptTap_) {
    // The kept stream: open since the window showed, its audio from
    // before the key at hand (ReplayKeptHistory).
    FitRunToTap(key, *source);
    openedAt_[key] = keptOpenedAt;
    placedByServer_[key] = true;
    NoteOpened(key);
    AudioLog("the recording takes over the kept system sound");
    return true;
  }
  if (!source) source = std::make_unique<CAudioRecoder>();
  source->SetLoopback(loopback);
  source->SetName(name);
  source->SetId(id);
  source->SetOutput(this, key);
  FitRunToTap(key, *source);
  if (source->Start() == 0) {
    if (key >= 0 && key < kSourceKeys) {
      openedAt_[key] = std::chrono::steady_clock::now();
      // A microphone's audio is placed where the server says it was
      // captured, as the kept system sound's: placed by its arrival, a
      // stream whose audio comes late (a loaded machine, a server that
      // stalled) would shift everything after it earlier and end the file
      // with what was said after the stop. A sink's monitor opened now
      // has no audio for what its sink rendered before it connected
      // (seconds, at a player's default latency): placed by the server it
      // would be silent that long, so it stays placed by its arrival, and
      // what it gets first stands at the key though its sink played it
      // later. The window keeps that stream open beforehand to avoid this.
      placedByServer_[key] = loopback == 0;
      beginsAtFirstAudio_[key] = loopback == 0;
      NoteOpened(key);
    }
    return true;
  }
  // A device that cannot be opened delivers nothing: kept in the mix, it
  // would hold back every frame of the other source.
  const int result = source->LastOpenResult();
  if (result == capture_host::HostUnavailable || worstOpen_ == 0) worstOpen_ = result;
  if (AwaitServer(key, result)) return true;
  source->Stop();
  sources_.erase(key);
  WriteLine(L"capture device cannot be opened: " + name);
  return false;
}

void COutputRecorder::ReadyStandbys() {
  // A recording of the system sound holds a capture of every other output
  // ready, for a switch of the default output while it runs (the device
  // opens them where it follows the default). Once its sources opened:
  // those opens would hold the microphone's back.
  std::lock_guard<std::mutex> lock(sourcesMutex_);
  const auto it = sources_.find(1);
  if (it != sources_.end() && it->second && it->second->Device().GetLoopback()) it->second->Device().SetStandbys(true);
}

void COutputRecorder::NoteOpened(int key) {
  // A stop already pressed (keys pressed while the last stop's work ran, a
  // stop while the sources opened) cuts the source's audio from its first
  // block on, the kept stream's replayed history included: marked only
  // once the worker runs, it came after the worker had fed that audio.
  if (const int64_t end = endAtNs_.load(); end != 0)
    stopAtNs_[key] = std::min(stopAtNs_[key].load(), end - stop_catch_up::SteadyNs(openedAt_[key]));
  opened_[key] = true;
}

const char* COutputRecorder::PhaseName(Phase phase) {
  switch (phase) {
    case Phase::kIdle: return "idle";
    case Phase::kRecording: return "recording";
    case Phase::kStopping: return "stopping";
    case Phase::kStoppingThenStart: return "stopping, a start waiting";
  }
  return "?";
}

void COutputRecorder::MoveTo(Phase next) {
  const Phase from = phase_.load();
  // The only moves there are: a start (at once, or once the stop's work
  // is done), a stop, a start asked for or stopped during a stop, and the
  // stop's work done.
  const bool allowed = (from == Phase::kIdle && next == Phase::kRecording) ||
                       (from == Phase::kRecording && next == Phase::kStopping) ||
                       (from == Phase::kStopping && (next == Phase::kStoppingThenStart || next == Phase::kIdle)) ||
                       (from == Phase::kStoppingThenStart && (next == Phase::kStopping || next == Phase::kRecording));
  if (!allowed) AudioLog("the recorder moved from %s to %s, a move it does not make", PhaseName(from), PhaseName(next));
  phase_ = next;
}

bool COutputRecorder::Start(bool openInBackground) {
  {
    std::lock_guard<std::mutex> lock(controlMutex_);
    const Phase phase = phase_.load();
    if (phase == Phase::kStopping || phase == Phase::kStoppingThenStart) {
      // Joined here, the stop's work would hold the caller's window still
      // for as long as it takes. The key is kept: a source that holds what
      // it captured meanwhile records from it.
      if (phase == Phase::kStoppingThenStart) {
        // Started again before it began: one recording, this call's.
        waiting_.back().settings = settings;
      } else {
        waiting_.push_back({settings, std::chrono::steady_clock::now(), {}, false});
        // The open sources keep what they capture from its key on.
        carried_->KeepFromAtMost(stop_catch_up::SteadyNs(waiting_.back().startAt));
        // A pause asked for before this start was the last recording's.
        std::lock_guard<std::mutex> pauses(pausesMutex_);
        startPaused_ = false;
        MoveTo(Phase::kStoppingThenStart);
      }
      AudioLog("start asked for while the last stop's work runs: the recording begins when it is done");
      return true;
    }
  }
  Stop();
  std::lock_guard<std::mutex> lock(controlMutex_);
  // A start of a recording that has ended since: its opening is long done.
  if (starter_.joinable()) starter_.join();
  if (!openInBackground) {
    StartNow(CArgOutput(settings));
    return true;
  }
  BeginRecording(std::chrono::steady_clock::now(), false);
  // The sources open on a thread of their own: a sound server that does
  // not answer holds an open for as long as the host waits for it, and the
  // caller is a window. A stop meanwhile waits for the opening on the
  // stop's thread (FinishStop).
  starter_ = std::thread([this, s = CArgOutput(settings)] {
    pthread_setname_np(pthread_self(), "qv starter");
    OpenSourcesAndRun(s);
  });
  return true;
}

void COutputRecorder::StartNow(const CArgOutput& s) {
  BeginRecording(std::chrono::steady_clock::now(), false);
  OpenSourcesAndRun(s);
}

void COutputRecorder::BeginRecording(std::chrono::steady_clock::time_point key, bool paused, bool moveOn) {
  WriteLine(L"");
  beganAt_ = key;
  endAtNs_ = 0;
  worstOpen_ = 0;
  {
    std::lock_guard<std::mutex> lock(pausesMutex_);
    // Paused while it waited for the last stop's work: paused from each
    // source's first sample, until the resume.
    if (moveOn && phase_.load() == Phase::kStoppingThenStart) paused = paused || startPaused_.load();
    for (int key = 0; key < kSourceKeys; ++key) {
      opened_[key] = false;
      capturedNs_[key] = 0;
      lastRate_[key] = 0;
      lastChannels_[key] = 0;
      stopAtNs_[key] = INT64_MAX;
      lastRealAtNs_[key] = 0;
      longestGapNs_[key] = 0;
      await_[key] = Await::kNone;
      unwokenNs_[key] = 0;
      pauses_[key].clear();
      if (paused) pauses_[key].push_back({0, INT64_MAX});
    }
    beginAtNs_ = 0;
    {
      std::lock_guard<std::mutex> gaps(gapsMutex_);
      gaps_.clear();
      paddedTail_ = FilledGap{0, 0, 0, false};
    }
    for (std::atomic<bool>& placed : placedByServer_) placed = false;
    for (std::atomic<bool>& first : beginsAtFirstAudio_) first = false;
    clock_->Reset();
    state.exchange(kRecorderRecording | (paused ? static_cast<uint32_t>(kRecorderPaused) : 0u));
    if (moveOn) MoveTo(Phase::kRecording);
  }
}

void COutputRecorder::OpenSourcesAndRun(const CArgOutput& s) {
  const bool speakerWanted = !s.output_speaker_name.empty() && s.output_device != 0;
  const bool micWanted = !s.output_mic_name.empty() && s.output_device != 1;
  const bool speakerOpened = speakerWanted && StartSource(1, s.output_speaker_name, s.output_speaker_id, 1);
  const int64_t keptFrom = speakerOpened ? ReplayKeptHistory() : 0;
  const bool micOpened = micWanted && StartSource(0, s.output_mic_name, s.output_mic_id, 0);
  ReplayCarried();  // the streams the last stop left open, from the key on
  DropAwaitedIfAlone();
  ReadyStandbys();
  // A recording that goes on without a source it was asked for says so
  // with its end, where its user is told how it went (a tip at its start
  // would stand over the recording the user just began).
  sourcesNote_.clear();
  if (speakerWanted && micWanted && speakerOpened != micOpened)
    sourcesNote_ = speakerOpened ? kTextWithoutMicrophone : kTextWithoutSystemSound;
  const std::chrono::steady_clock::time_point begin = DecideBeginning(keptFrom);
  {
    // Paused by now (before the start, or while the sources opened): its
    // time stands still from the beginning.
    std::lock_guard<std::mutex> lock(pausesMutex_);
    clock_->Start(begin, state.load() & kRecorderPaused);
    // Stopped while its sources opened: its time stands there.
    if (endAtNs_.load() != 0)
      clock_->EndAt(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(endAtNs_.load())));
  }
  AudioLog(
      "recording started, its sources opened in %lld ms, the file begins %lld ms after the key",
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - beganAt_).count()),
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(begin - beganAt_).count()));
  worker_ = std::thread(&COutputRecorder::WorkerMain, this, s);
}

void COutputRecorder::Stop() {
  StopInBackground();  // stops a start waiting for the last stop, too
  std::thread stopper;
  {
    std::lock_guard<std::mutex> lock(controlMutex_);
    stopper = std::move(stopper_);
  }
  if (stopper.joinable()) stopper.join();
}

void COutputRecorder::StopInBackground() {
  std::lock_guard<std::mutex> lock(controlMutex_);
  switch (phase_.load()) {
    case Phase::kStoppingThenStart: {
      // Its recording is made once that work is done, from the two keys.
      std::lock_guard<std::mutex> pauses(pausesMutex_);
      waiting_.back().stopAt = std::chrono::steady_clock::now();
      waiting_.back().paused = startPaused_.exchange(false);
      MoveTo(Phase::kStopping);
      AudioLog("stop asked for while its start waits for the last stop's work: recorded from the two keys then");
      return;
    }
    case Phase::kStopping: return;  // on its way already
    case Phase::kIdle: state.fetch_or(kRecorderStopRequested); return;
    case Phase::kRecording: break;
  }
  // The last stop's thread is done (it may have begun the recording now
  // running): joined at once.
  if (stopper_.joinable()) stopper_.join();
  MoveTo(Phase::kStopping);
  // What was played up to now is still on its way from the server (a
  // fragment, or more on a loaded machine): it belongs to the recording,
  // up to the pause when the recording is paused. A recording that ended
  // by itself, or whose stop was asked for already, waits for nothing.
  const bool catchUp = !(state.load() & kRecorderStopRequested);
  // The recording ends here: its time stops with it.
  if (catchUp) TakeEndMoment();
  // A start pressed while the stop's work runs takes the sources over,
  // with what they capture from its key on.
  BeginCarrying();
  AudioLog("stop asked for");
  stopper_ = std::thread(&COutputRecorder::FinishStop, this, catchUp);
}

void COutputRecorder::FinishStop(bool catchUp) {
  pthread_setname_np(pthread_self(), "qv stopper");
  EndRecording(catchUp);
  for (;;) {
    WaitingTake take;
    bool noneWaits = false, began = false;
    {
      std::lock_guard<std::mutex> lock(controlMutex_);
      if (waiting_.empty()) {
        if (!CarryingAny()) {
          MoveTo(Phase::kIdle);
          return;
        }
        noneWaits = true;
      } else {
        take = std::move(waiting_.front());
        waiting_.pop_front();
        if (!take.Stopped()) {
          // The last one asked for, not stopped yet: it goes on recording,
          // and the sources it takes over hand their audio on to it alone.
          {
            std::lock_guard<std::mutex> carried(carried_->mutex);
            carried_->keeping = false;
          }
          BeginRecording(take.startAt, false);  // moves to recording
          OpenSourcesAndRun(take.settings);
          began = true;
        }
      }
    }
    if (noneWaits || began) {
      // The sources no start took over are closed with no lock held: a
      // close waits on the sound server, and a start meanwhile is queued.
      CloseCarried();
      if (began) return;
      continue;
    }
    RecordBetweenKeys(take);
    std::lock_guard<std::mutex> lock(controlMutex_);
    // What the starts still waiting need of the sources' audio.
    carried_->KeepFrom(waiting_.empty() ? 0 : stop_catch_up::SteadyNs(waiting_.front().startAt));
  }
}

void COutputRecorder::RecordBetweenKeys(const WaitingTake& take) {
  // Begun and ended at once; the phase stays the stop's (or a later
  // start's, waiting behind this one), so that the caller sees no
  // recording. Not under controlMutex_: a start or stop meanwhile is
  // queued behind this one.
  BeginRecording(take.startAt, take.paused, false);
  endAtNs_ = stop_catch_up::SteadyNs(take.stopAt);
  AudioLog("recording the %lld ms between keys pressed while the last stop's work ran",
           static_cast<long long>(
               std::chrono::duration_cast<std::chrono::milliseconds>(take.stopAt - take.startAt).count()));
  OpenSourcesAndRun(take.settings);  // its clock ends at the stop's key
  EndRecording(true);
}

void COutputRecorder::EndRecording(bool catchUp) {
  // A stop during the opening: the sources that opened after its moment
  // hand on nothing past it.
  if (starter_.joinable()) starter_.join();
  if (catchUp) MarkStopMoment();
  if (catchUp)
    CatchUpWithEnd([this](std::chrono::milliseconds most) {
      // Each source's hand-on wakes it (OnCapture).
      std::unique_lock<std::mutex> lock(catchUpMutex_);
      caughtUp_.wait_for(lock, most);
      return true;
    });
  state.fetch_or(kRecorderStopRequested);
  wake_->Signal();
  // Nothing else touches the worker while the phase is a stop's.
  worker_.join();
  AudioLog("recording stopped");
}
