// The system sound kept open while the program's window shows: a stream
// opened on a sink's monitor at the start's key has no audio for what the
// sink rendered before it connected (seconds, for a player at the server's
// default latency), so the stream is opened beforehand, its last seconds
// kept, and a recording of that device takes it over with its history.
#include <pthread.h>

#include <utility>

#include "audio/AudioRecoder.h"
#include "audio/OutputRecorder.h"
#include "../AudioLog.h"
#include "CarriedSources.h"
#include "HandOnRuns.h"
#include "StopCatchUp.h"
#include "base/CodePage.h"

int COutputRecorder::KeptTap::OnCapture(CAudioPacket& packet) {
  std::lock_guard<std::mutex> lock(mutex);
  // Kept while a recording takes it too: a sink's monitor hands on what
  // is played ahead of time, so the audio of a recording started right
  // after a stop may have come before that stop.
  // A start pressed while the last stop's work runs takes it over only
  // once that work is done: its audio from the key on is kept until then,
  // however long the work takes (a server held up holds it up).
  if (packet.capturedAtNs != 0) {
    history.push_back(packet);
    const int64_t from = owner->carried_->KeepFromNs();
    while (history.size() > 1) {
      const int64_t span = history.back().capturedAtNs - history.front().capturedAtNs;
      const bool needed = from != 0 && carried::EndNs(history.front()) > from;
      if (span <= (needed ? carried::kMostNs : kKeptHistoryNs)) break;
      history.pop_front();
    }
  }
  return recording ? owner->OnCapture(packet) : 0;
}

void COutputRecorder::KeepSystemSoundReady(const std::wstring& name, const std::wstring& id) {
  // The caller is a window: only the wish is noted, under a lock nobody
  // holds while waiting on the sound server.
  std::lock_guard<std::mutex> wish(wishMutex_);
  if (name == keptName_ && id == keptId_) return;
  keptName_ = name;
  keptId_ = id;
  if (!keeper_.joinable() && !name.empty()) keeper_ = std::thread(&COutputRecorder::KeeperLoop, this);
  keptChanged_.notify_all();
}

bool COutputRecorder::SystemSoundKept() {
  std::lock_guard<std::mutex> lock(keptMutex_);
  return kept_ != nullptr;
}

bool COutputRecorder::SystemSoundKeptWithAudio() {
  std::lock_guard<std::mutex> lock(keptMutex_);
  if (!kept_) return false;
  std::lock_guard<std::mutex> history(keptTap_.mutex);
  return !keptTap_.history.empty();
}

std::unique_ptr<CAudioRecoder> COutputRecorder::OpenKeptSource(const std::wstring& name, const std::wstring& id) {
  auto source = std::make_unique<CAudioRecoder>();
  source->SetLoopback(1);
  source->SetName(name);
  source->SetId(id);
  source->SetOutput(&keptTap_, 1);
  source->SetWorkerName("qv kept");
  source->Device().SetBatchMs(hand_on_runs::kKeptIdleRunMs);
  {
    std::lock_guard<std::mutex> history(keptTap_.mutex);
    keptTap_.history.clear();
  }
  if (source->Start() == 0) return source;
  source->Stop();
  return nullptr;
}

void COutputRecorder::KeeperLoop() {
  pthread_setname_np(pthread_self(), "qv keeper");
  for (;;) {
    std::wstring name, id;
    {
      std::lock_guard<std::mutex> wish(wishMutex_);
      if (keeperEnds_) break;
      name = keptName_;
      id = keptId_;
    }
    std::unique_ptr<CAudioRecoder> old;
    bool lost = false, open = false;
    {
      std::lock_guard<std::mutex> lock(keptMutex_);
      if (kept_) {
        lost = kept_->Device().IsLost() || !kept_->Device().IsOpened();
        if (name.empty() || kept_->GetName() != name || kept_->GetId() != id || lost) old = std::move(kept_);
      }
      open = !kept_ && !old && !keptTaken_ && !name.empty();
    }
    if (old) {
      AudioLog(lost ? "the kept system sound \"%s\" was lost: opened again" : "the system sound \"%s\" is kept no more",
               WideToUtf8(old->GetName()).c_str());
      old->Stop();
      old.reset();
      continue;
    }
    if (open) {
      std::unique_ptr<CAudioRecoder> source = OpenKeptSource(name, id);
      const auto openedAt = std::chrono::steady_clock::now();
      if (source) {
        std::lock_guard<std::mutex> lock(keptMutex_);
        std::lock_guard<std::mutex> wish(wishMutex_);
        if (keptName_ == name && keptId_ == id && !keptTaken_ && !keeperEnds_) {
          kept_ = std::move(source);
          keptOpenedAt_ = openedAt;
          AudioLog("the system sound \"%s\" is kept open for the next recording", WideToUtf8(name).c_str());
          continue;
        }
      }
      if (source) {
        // The wish changed while it opened.
        source->Stop();
        continue;
      }
    }
    // A device that cannot be opened now is tried again later, and a kept
    // one looked at again (a server that restarted ends its stream).
    std::unique_lock<std::mutex> wish(wishMutex_);
    keptChanged_.wait_for(wish, kKeeperLookEvery,
                          [&] { return keeperEnds_ || keptName_ != name || keptId_ != id || keptNudged_; });
    keptNudged_ = false;
  }
  std::unique_ptr<CAudioRecoder> last;
  {
    std::lock_guard<std::mutex> lock(keptMutex_);
    last = std::move(kept_);
  }
  if (last) last->Stop();
}

std::unique_ptr<CAudioRecoder> COutputRecorder::TakeKeptSource(const std::wstring& name, const std::wstring& id,
                                                               int loopback,
                                                               std::chrono::steady_clock::time_point& openedAt) {
  std::lock_guard<std::mutex> lock(keptMutex_);
  // The device as the settings name it: the default output's placeholder
  // (no id) is kept as such, and follows the default as any source does.
  if (!kept_ || keptTaken_ || loopback != 1 || kept_->GetName() != name || kept_->GetId() != id) return nullptr;
  // A server that hangs gives a kept stream nothing more: the start opens
  // its own, which tells the user (the server does not answer). A start
  // pressed while the last stop's work waited for a server held up takes
  // it all the same: its audio comes when the server goes on.
  if (kept_->Device().IsLost() || !kept_->Device().IsOpened()) return nullptr;
  if (carried_->KeepFromNs() == 0 && !kept_->Device().ServerAnswers()) return nullptr;
  keptTaken_ = true;
  openedAt = keptOpenedAt_;
  return std::move(kept_);
}

int64_t COutputRecorder::ReplayKeptHistory() {
  {
    std::lock_guard<std::mutex> lock(keptMutex_);
    if (!keptTaken_) return 0;
  }
  // Under the tap's lock: the source's new audio waits behind its
  // history, and goes on in order.
  std::lock_guard<std::mutex> lock(keptTap_.mutex);
  const int64_t key = stop_catch_up::SteadyNs(beganAt_);
  size_t replayed = 0;
  int64_t from = 0;
  for (CAudioPacket& packet : keptTap_.history) {
    const int64_t end =
        packet.rate > 0 ? packet.capturedAtNs + static_cast<int64_t>(packet.frames) * 1000000000 / packet.rate : 0;
    // Blocks all before the key are left out, but for the last of them,
    // which tells where the recording begins.
    if (end < key && &packet != &keptTap_.history.back()) continue;
    if (replayed++ == 0) from = packet.capturedAtNs;
    CAudioPacket copy = packet;  // the history keeps its own
    HandOn(copy);
  }
  AudioLog("the kept system sound's last %zu blocks go to the recording", replayed);
  keptTap_.recording = true;
  return from;
}

bool COutputRecorder::GiveBackKeptSource(std::unique_ptr<CAudioRecoder>& source) {
  std::lock_guard<std::mutex> lock(keptMutex_);
  if (!keptTaken_ || !source || source->GetSink() != &keptTap_) return false;
  keptTaken_ = false;
  {
    std::lock_guard<std::mutex> history(keptTap_.mutex);
    keptTap_.recording = false;
  }
  const bool healthy = source->Device().IsOpened() && !source->Device().IsLost();
  bool wanted = false;
  {
    std::lock_guard<std::mutex> wish(wishMutex_);
    wanted = !keeperEnds_ && keptName_ == source->GetName() && keptId_ == source->GetId();
    // The keeper looks again: where this one is closed as any source, it
    // opens one afresh if one is wanted.
    keptNudged_ = true;
    keptChanged_.notify_all();
  }
  if (!wanted || !healthy) return false;
  // Nothing records: no switch need find a capture running on another
  // output.
  source->Device().SetStandbys(false);
  source->Device().HandOnInRuns();
  source->Device().SetBatchMs(hand_on_runs::kKeptIdleRunMs);
  kept_ = std::move(source);
  return true;
}
