// The sources a stop leaves open, with what they capture from the stop on,
// for a start pressed while the stop's work runs: taken over by that start
// and handed on from its key, or closed once no start waits.
#include "CarriedSources.h"

#include <utility>

#include "audio/AudioRecoder.h"
#include "audio/OutputRecorder.h"
#include "../AudioLog.h"
#include "StopCatchUp.h"
#include "base/CodePage.h"

using stop_catch_up::SteadyNs;

int64_t carried::EndNs(const CAudioPacket& packet) {
  return packet.rate > 0 ? packet.capturedAtNs + static_cast<int64_t>(packet.frames) * 1000000000 / packet.rate
                         : packet.capturedAtNs;
}

bool carried::Sources::Take(const CAudioPacket& packet) {
  const int key = packet.tag;
  if (key < 0 || key >= kKeys) return true;
  std::lock_guard<std::mutex> lock(mutex);
  Source& source = at[key];
  if (source.mode == Mode::kPass) return true;
  // Only audio the server placed can be put where a later key falls in it;
  // the silence a quiet device is stood in for by is made again by the
  // recording that takes the source over.
  if (packet.capturedAtNs != 0 && packet.rate > 0 && packet.frames > 0) {
    source.history.push_back(packet);
    Trim(source, key);
  }
  return source.mode == Mode::kKeep;
}

void carried::Sources::Trim(Source& source, int key) {
  const int64_t from = keepFromNs_.load();
  std::deque<CAudioPacket>& history = source.history;
  while (history.size() > 1) {
    const int64_t span = EndNs(history.back()) - history.front().capturedAtNs;
    const bool unneeded = from == 0 ? span > kRecentNs : EndNs(history.front()) <= from;
    if (!unneeded && span <= kMostNs) return;
    if (!unneeded && !std::exchange(source.trimmedSaid, true))
      AudioLog("source %d: the stop's work has run for %lld s: the waiting start's oldest audio is let go", key,
               static_cast<long long>(span / 1000000000));
    history.pop_front();
  }
}

void carried::Sources::KeepFromAtMost(int64_t keyNs) {
  int64_t was = keepFromNs_.load();
  while ((was == 0 || keyNs < was) && !keepFromNs_.compare_exchange_weak(was, keyNs)) {
  }
}

void COutputRecorder::BeginCarrying() {
  std::lock_guard<std::mutex> lock(carried_->mutex);
  carried_->keeping = true;
  for (carried::Source& source : carried_->at) {
    if (source.recoder) continue;
    source.mode = carried::Mode::kKeep;
    source.history.clear();
    source.trimmedSaid = false;
  }
}

bool COutputRecorder::CarrySource(int key, std::unique_ptr<CAudioRecoder>& source) {
  if (key < 0 || key >= kSourceKeys || !source || !opened_[key]) return false;
  // A stream that ended with its server brings nothing more: a start opens
  // the device afresh.
  if (!source->Device().IsOpened() || source->Device().IsLost()) return false;
  // One that hands its audio to another (the kept system sound's tap) goes
  // back there.
  if (source->GetSink() != this) return false;
  std::lock_guard<std::mutex> lock(carried_->mutex);
  carried::Source& into = carried_->at[key];
  if (!carried_->keeping || into.recoder) return false;
  into.recoder = std::move(source);
  into.openedAt = openedAt_[key];
  into.mode = carried::Mode::kHold;
  return true;
}

bool COutputRecorder::TakeCarriedSource(int key, const std::wstring& name, const std::wstring& id, int loopback) {
  if (key < 0 || key >= kSourceKeys || sources_.count(key)) return false;
  std::unique_ptr<CAudioRecoder> source;
  std::chrono::steady_clock::time_point openedAt;
  {
    std::lock_guard<std::mutex> lock(carried_->mutex);
    carried::Source& from = carried_->at[key];
    if (!from.recoder || from.recoder->GetName() != name || from.recoder->GetId() != id ||
        from.recoder->Device().GetLoopback() != loopback)
      return false;
    // Its audio waits in its history (held) until ReplayCarried hands it
    // on from the key, then goes on live behind it.
    source = std::move(from.recoder);
    from.taken = true;
    openedAt = from.openedAt;
  }
  FitRunToTap(key, *source);
  sources_[key] = std::move(source);
  // Open since before the key, as the kept system sound: its audio goes
  // where the server captured it, and the file begins at the key.
  openedAt_[key] = openedAt;
  placedByServer_[key] = true;
  beginsAtFirstAudio_[key] = false;
  NoteOpened(key);
  AudioLog("source %d: the recording takes over the stream the last stop left open", key);
  return true;
}

void COutputRecorder::ReplayCarried() {
  // Under the lock: the source's new audio waits behind its history, and
  // goes on in order.
  std::lock_guard<std::mutex> lock(carried_->mutex);
  const int64_t key = SteadyNs(beganAt_);
  for (int k = 0; k < kSourceKeys; ++k) {
    carried::Source& source = carried_->at[k];
    if (!source.taken) continue;
    size_t replayed = 0;
    for (const CAudioPacket& packet : source.history) {
      if (carried::EndNs(packet) <= key) continue;
      CAudioPacket copy = packet;  // the history keeps its own for a start after this one
      HandOn(copy);
      ++replayed;
    }
    AudioLog("source %d: %zu blocks it captured since the key go to the recording", k, replayed);
    source.taken = false;
    // A recording between keys pressed during the stop's work: a start
    // after it may need the same audio.
    source.mode = carried_->keeping ? carried::Mode::kKeep : carried::Mode::kPass;
    if (!carried_->keeping) source.history.clear();
  }
}

bool COutputRecorder::CarryingAny() {
  std::lock_guard<std::mutex> lock(carried_->mutex);
  if (carried_->keeping) return true;
  for (const carried::Source& source : carried_->at)
    if (source.recoder || source.mode != carried::Mode::kPass) return true;
  return false;
}

void COutputRecorder::CloseCarried() {
  std::unique_ptr<CAudioRecoder> closing[kSourceKeys];
  {
    std::lock_guard<std::mutex> lock(carried_->mutex);
    carried_->keeping = false;
    carried_->KeepFrom(0);
    for (int key = 0; key < kSourceKeys; ++key) {
      carried::Source& source = carried_->at[key];
      closing[key] = std::move(source.recoder);
      source.taken = false;
      source.mode = carried::Mode::kPass;
      source.history.clear();
    }
  }
  // Closed with no lock held: a close waits on the sound server.
  for (int key = 0; key < kSourceKeys; ++key) {
    if (!closing[key]) continue;
    AudioLog("source %d: the stream the last stop left open is closed, no start took it over", key);
    closing[key]->Stop();
  }
}
