// The taps: the live waveforms see each source's packets as they arrive,
// and how much audio a source hands on at a time follows whether anyone
// watches.
#include "audio/AudioRecoder.h"
#include "audio/OutputRecorder.h"
#include "../WakeSignal.h"
#include "HandOnRuns.h"

void COutputRecorder::SetCaptureTap(int key, IProcessCapture* tap) {
  if (key < 0 || key >= kSourceKeys) return;
  {
    std::lock_guard<std::mutex> lock(tapsMutex_);
    taps_[key] = tap;
  }
  // The worker changes how the source hands on its audio: the sources'
  // lock can be held for seconds (a reconnect), and the caller is a window.
  tapsChanged_ = true;
  wake_->Signal();
}

void COutputRecorder::SetTapsLive(bool live) {
  if (tapsLive_.exchange(live) == live) return;
  tapsChanged_ = true;
  wake_->Signal();
}

void COutputRecorder::FitRunsToTaps() {
  std::lock_guard<std::mutex> lock(sourcesMutex_);
  for (auto& [key, source] : sources_) FitRunToTap(key, *source);
}

void COutputRecorder::FitRunToTap(int key, CAudioRecoder& source) {
  bool watched = false;
  {
    std::lock_guard<std::mutex> lock(tapsMutex_);
    watched = key >= 0 && key < kSourceKeys && taps_[key] && tapsLive_;
  }
  // A waveform on screen shows the audio as it comes, a fragment at a time;
  // the worker is still woken once a run (OnCapture).
  source.Device().SetBatchMs(watched ? 0 : hand_on_runs::kRunWithoutTapMs);
}
