// Sources lost with the sound server, and a recording that ends by itself:
// a lost source is opened again while silence stands in for it, and a
// recording whose server stays away, whose volume fills or whose folder goes
// ends as a stop does, with what was captured up to then.
#include <chrono>

#include "audio/AudioMixer.h"
#include "audio/AudioRecoder.h"
#include "audio/OutputFile.h"
#include "audio/OutputRecorder.h"
#include "../AudioLog.h"
#include "../WakeSignal.h"
#include "base/CodePage.h"

namespace {

// How long a recording waits for the sound server to come back before it
// ends: a restart of the server (a desktop update) takes a second or two.
constexpr std::chrono::seconds kReconnectWithin{5};

}  // namespace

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

bool COutputRecorder::HoldStandIn(int key) {
  std::lock_guard<std::mutex> lock(sourcesMutex_);
  if (!sources_.count(key)) return false;
  // One source still live keeps the mix going: its audio needs the lost
  // one's silence beside it.
  for (auto& [k, source] : sources_)
    if (!source->Device().IsLost() && source->Device().IsOpened()) return false;
  return true;
}
