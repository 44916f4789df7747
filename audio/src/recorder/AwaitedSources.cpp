// A source whose open failed because the sound server did not answer (held
// up over the start key) while another source opened: the device may well
// be there. It stays in the recording, silent beside the other source, is
// opened again once the server answers, and its audio goes in at its time;
// the end tells how long the server kept it out, rather than that the
// device cannot record.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "audio/AudioMixer.h"
#include "audio/AudioRecoder.h"
#include "audio/OutputRecorder.h"
#include "../AudioLog.h"
#include "AwaitedTries.h"
#include "StopCatchUp.h"

namespace {

int64_t SteadyNowNs() { return stop_catch_up::SteadyNs(std::chrono::steady_clock::now()); }

}  // namespace

const wchar_t* const kTextMicrophoneAfterServer = L"声音服务 %.1f 秒没有响应，录音开头这段时间没有麦克风的声音。";
const wchar_t* const kTextSystemSoundAfterServer = L"声音服务 %.1f 秒没有响应，录音开头这段时间没有系统声音。";

bool COutputRecorder::AwaitServer(int key, int result) {
  if (result != capture_host::HostUnavailable || key < 0 || key >= kSourceKeys) return false;
  // Timed by the server as a microphone is, from now: its first audio
  // stands where it was captured, with silence before it.
  openedAt_[key] = std::chrono::steady_clock::now();
  placedByServer_[key] = true;
  beginsAtFirstAudio_[key] = false;
  await_[key] = Await::kAwaiting;
  NoteOpened(key);
  AudioLog("source %d: its sound server did not answer: it is opened once the server answers", key);
  return true;
}

void COutputRecorder::DropAwaitedIfAlone() {
  std::lock_guard<std::mutex> lock(sourcesMutex_);
  for (const auto& [key, source] : sources_)
    if (key >= 0 && key < kSourceKeys && await_[key] == Await::kNone) return;
  for (auto& [key, source] : sources_) {
    source->Stop();
    opened_[key] = false;
    await_[key] = Await::kNone;
  }
  sources_.clear();
}

void COutputRecorder::OpenAwaitedSources() {
  bool awaiting = false;
  for (const std::atomic<Await>& a : await_) awaiting = awaiting || a == Await::kAwaiting;
  if (!awaiting || std::chrono::steady_clock::now() - awaitTriedAt_ < awaited::kTryEvery) return;
  awaitTriedAt_ = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(sourcesMutex_);
  for (auto& [key, source] : sources_) {
    if (key < 0 || key >= kSourceKeys || await_[key] != Await::kAwaiting) continue;
    // Its stream captures from about now: the silence beside the other
    // source goes no further than this until its first audio comes.
    const int64_t tried = SteadyNowNs();
    const int result = source->Restart();
    if (result == 0) {
      reopenedAtNs_[key] = tried;
      await_[key] = Await::kReopened;
      AudioLog("source %d opened once its sound server answered, %lld ms after the recording began", key,
               static_cast<long long>((tried - beginAtNs_.load()) / 1000000));
    } else if (result != capture_host::HostUnavailable) {
      await_[key] = Await::kGaveUp;
      AudioLog("source %d: its sound server answers and the device still cannot be opened (%d): silent to the end", key,
               result);
    }
  }
}

int COutputRecorder::FeedAwaitedSilence(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s, bool all) {
  for (int key = 0; key < kSourceKeys; ++key) {
    if (await_[key] == Await::kNone || begun_[key]) continue;
    CAudioFifo* mine = mixer.GetInput(key);
    CAudioFifo* other = mixer.GetInput(1 - key);
    if (!mine || !other || mine->SourceRate() <= 0 || mine->SourceChannels() <= 0) continue;
    // The FIFO is in the encoder's rate until the source's first audio
    // rebuilds it: its samples count the other's.
    if (mine->SourceRate() != mine->TargetRate()) continue;
    const int rate = mine->SourceRate();
    int64_t frames = static_cast<int64_t>(other->Size()) - mine->Size();
    // Opened: its own audio from about then on comes, and silence must
    // not stand where it goes.
    if (await_[key] == Await::kReopened && !all) {
      const int64_t upTo = reopenedAtNs_[key] - beginAtNs_.load();
      frames = std::min(frames, stop_catch_up::FramesIn(std::max<int64_t>(0, upTo - awaitSilenceNs_[key]), rate) - 1);
    }
    for (int64_t left = frames; left > 0;) {
      const int count = static_cast<int>(std::min<int64_t>(left, rate));
      left -= count;
      awaitSilenceNs_[key] += static_cast<int64_t>(count) * 1000000000 / rate;
      CAudioPacket silence(count, mine->SourceChannels(), rate, PacketMilliseconds(count, rate), key);
      silence.madeUp = true;
      if (const int rc = FeedSource(mixer, writer, s, key, silence)) return rc;
    }
  }
  return 0;
}

int64_t COutputRecorder::AwaitedLead(int key, int64_t at, int64_t beginAt) {
  // The silence fed so far counts the recorded time, the pauses left out;
  // the audio's capture time counts them.
  int64_t paused = 0;
  {
    std::lock_guard<std::mutex> lock(pausesMutex_);
    for (const PausedStretch& p : pauses_[key])
      paused += std::max<int64_t>(0, std::min(p.toNs, at) - std::max(p.fromNs, beginAt));
  }
  // The silence fed is listed as the source's lead, as is any fed next.
  if (awaitSilenceNs_[key] > 0) {
    std::lock_guard<std::mutex> lock(gapsMutex_);
    gaps_.push_back({key, 0, static_cast<double>(awaitSilenceNs_[key]) / 1e9, true});
  }
  const int64_t lead = at - beginAt - paused - awaitSilenceNs_[key];
  AudioLog("source %d: its first audio, %lld ms into the recording, follows %lld ms of silence fed for it%s", key,
           static_cast<long long>((at - beginAt - paused) / 1000000),
           static_cast<long long>(awaitSilenceNs_[key] / 1000000), lead < 0 ? ": it goes on from there" : "");
  return lead;
}

std::wstring COutputRecorder::AwaitedNote() const {
  // Worker only (the end's report), as begun_ and the silence fed are.
  std::wstring note;
  for (int key = 0; key < kSourceKeys; ++key) {
    const Await a = await_[key].load();
    if (a == Await::kNone) continue;
    if (a == Await::kGaveUp) {
      note += key == 0 ? kTextWithoutMicrophone : kTextWithoutSystemSound;
      continue;
    }
    // Fed beside the other source's audio, and listed once its own came.
    double silent = begun_[key] ? 0 : static_cast<double>(awaitSilenceNs_[key]) / 1e9;
    for (const FilledGap& gap : FilledGaps())
      if (gap.key == key && gap.lead) silent += gap.seconds;
    // The server kept it out until it answered the open: what its stream
    // took after that to open and bring its first audio is the device's
    // own start, not the server's silence.
    if (reopenedAtNs_[key] != 0)
      silent = std::clamp(static_cast<double>(reopenedAtNs_[key] - beginAtNs_.load()) / 1e9, 0.0, silent);
    wchar_t text[128];
    std::swprintf(text, sizeof text / sizeof text[0],
                  key == 0 ? kTextMicrophoneAfterServer : kTextSystemSoundAfterServer, silent);
    note += text;
  }
  return note;
}
