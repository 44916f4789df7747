// The recorder: captures system sound (key 1, through the loopback twin of
// a render device), the microphone (key 0) or both, mixes them, encodes the
// mix into one file or a series of timed files, stops by itself when the
// disk is nearly full, and reports every file opened or closed and the end
// of the recording to the settings' IOutputCall.
//
// The caller's thread starts, stops, pauses and resumes it and changes
// volumes; capture workers hand in packets; one worker thread of its own
// does all mixing, encoding and writing and makes every report.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioPacket.h"
#include "audio/CmdQueue.h"
#include "audio/RecorderState.h"
#include "audio/RecorderTexts.h"
#include "capture-host/CaptureHost.h"
#include "base/Logger.h"
#include "recorder-api/ArgOutput.h"
#include "win32/windows.h"

class CAudioRecoder;
class CRecordingClock;
class CAudioMixer;
class COutputFile;
class CWakeSignal;
namespace carried {
class Sources;
}  // namespace carried
namespace stop_catch_up {
struct SourceView;
enum class Verdict;
}  // namespace stop_catch_up

class COutputRecorder : public IProcessCapture, public CLogger {
 public:
  COutputRecorder();
  // Stops and joins a recording still running.
  ~COutputRecorder() override;
  COutputRecorder(const COutputRecorder&) = delete;
  COutputRecorder& operator=(const COutputRecorder&) = delete;

  // Starts a recording with `settings`. Sources whose device cannot be
  // opened are left out; with none left the recording ends at once with
  // -99997. Always true: the outcome arrives as events. While the last
  // stop's work still runs it returns at once: the recording, with the
  // settings of this call, begins on the stopper's thread when that work
  // is done, from this call's moment for a source that still holds what
  // it captured since (the kept system sound); a stop before then gets its
  // recording too, made then from the two keys. With `openInBackground` (a
  // caller that is a window) the sources open on a thread of their own and
  // it returns at once, recording: a sound server that does not answer
  // holds no window; a stop meanwhile ends the recording where it was
  // pressed once they are open.
  bool Start(bool openInBackground = false);
  // Ends the recording and waits until its files are closed and its
  // events made (a stop begun by StopInBackground included).
  void Stop();
  // Ends the recording without waiting: the stop's moment is taken now;
  // the wait for audio still on its way, the last encode, the close and
  // the end report run on a thread of their own, so that the caller's
  // window goes on painting. The events arrive as after Stop; Start,
  // Stop and the destructor wait for that thread.
  void StopInBackground();
  // A stop asked for whose recording has not ended yet (and no start
  // waiting for it): also a recording made from keys pressed while the
  // last stop's work ran.
  bool StopUnderWay() const { return phase_.load() == Phase::kStopping && (state.load() & kRecorderRecording); }
  // A start waiting for the last stop's work to be done.
  bool StartPending() const { return phase_.load() == Phase::kStoppingThenStart; }
  // Pause and resume the recording; while a start waits for the last
  // stop's work, the recording it begins: paused then, it begins paused
  // and records from the resume on. The recording's clock follows these
  // two, its start and its end, and nothing else.
  void Pause();
  void Resume();
  // volume 1.0 = as captured; applied when the worker reaches it.
  void SetVolume(int key, float volume);
  // While the program's window shows: the system sound's device (the
  // loopback of render endpoint `id`, named `name`) is kept open, and its
  // last seconds of audio kept, so that a recording started now has its
  // audio from the key on. A stream opened at the key has none for what
  // its sink rendered before it connected, which a sink fed by a player at
  // the server's default latency renders seconds ahead. A recording of
  // that device takes the kept stream over (and gives it back at its
  // end); a recording of another opens its own. Empty `name`: none kept
  // (closed once no recording uses it). Any thread.
  void KeepSystemSoundReady(const std::wstring& name, const std::wstring& id);
  // A system sound's stream is kept open now (not while a recording has it).
  bool SystemSoundKept();
  // ... and has handed on audio already: its sink plays, and a recording
  // begun now takes over what it captured before the key.
  bool SystemSoundKeptWithAudio();

  int OnCapture(CAudioPacket& packet) override;
  // Shows `tap` every packet of source `key` as it arrives, before any
  // pause or stop cuts it (null: no longer); not the silence the stop
  // makes up for a source behind. Called on the capture worker,
  // which it must not hold up; the packet is the recorder's, to read only.
  // The live waveforms take their levels from it instead of capturing the
  // same device a second time. Returns after a call in progress.
  void SetCaptureTap(int key, IProcessCapture* tap);
  // Whether the taps show the audio as it comes (their window is on
  // screen). When not, a tapped source hands on in the longer runs of one
  // nobody taps: the taps still get every packet, only later.
  void SetTapsLive(bool live);

  // The length of the recording so far by the capture clock: what a stop
  // now would leave in the files, whether or not the worker has encoded
  // it yet. 0 when no recording runs.
  int64_t GetElapsedMs() const;
  // The state word, with a start waiting for the last stop counted as
  // recording (paused when a pause was asked for it): for the user it has
  // begun.
  uint32_t GetState() const {
    if (!StartPending()) return state.load();
    return kRecorderRecording | (startPaused_.load() ? static_cast<uint32_t>(kRecorderPaused) : 0u);
  }
  // The length of the audio encoded and handed to the files so far: what
  // they would hold should the process die now. 0 when no recording runs.
  int64_t GetWrittenMs() const;
  // The recording under way holds audio a source delivered, not only
  // silence made up for its sources: a stop now leaves its file.
  bool HoldsSourceAudio() const;
  // How often the worker has woken to take the queued commands, over all
  // recordings of this recorder: what the sources' audio costs it in
  // wake-ups can be told from outside.
  uint64_t WorkerWakes() const { return workerWakes_.load(); }
  // Where the last recording holds silence the recorder made for a source
  // that had no audio there: before its first audio, where it began after
  // the file did (`lead`: a microphone opened after the key), or for time
  // its sound server handed nothing on for (a gap kept at its place rather
  // than closed up). The source, the time into the recording and the
  // length, in seconds, in the order they were filled.
  struct FilledGap {
    int key;
    double atSeconds, seconds;
    bool lead;
  };
  std::vector<FilledGap> FilledGaps() const;

  // The settings of the next recording, assigned before Start.
  CArgOutput settings;
  // RecorderStateFlags, as the recorder's own threads set them. The
  // windows and the controller read them through GetState() (recording,
  // stop asked for, paused), which counts a start waiting for the last
  // stop; the word itself holds no such start.
  std::atomic<uint32_t> state{0};

 private:
  // Lock order: controlMutex_, sourcesMutex_, the carried sources' lock
  // (carried_), then any one of tapsMutex_, pausesMutex_, catchUpMutex_ and
  // gapsMutex_. These are leaves: nothing of the recorder's is taken while
  // one is held (a tap, called under tapsMutex_, takes none; the recording
  // clock's own lock is taken inside pausesMutex_). The moves into a
  // waiting start, and from it to the recording it begins, are made with
  // pausesMutex_ held as well, so that a pause sees either the start
  // waiting or the recording it began. The capture workers' hand-ons
  // (OnCapture) take the carried sources' lock, then only leaves; a stop on
  // the window's thread takes controlMutex_ and a leaf, never
  // sourcesMutex_, which a reconnect holds for seconds (a start opens the
  // sources under it).
  //
  // Threads: starter_ (a start's opening), worker_ (mixes, encodes,
  // writes, reports) and stopper_ (a stop's work), each owned by its
  // member and joined (starter_ by the stop's thread or the next Start,
  // worker_ by the stop's thread, stopper_ by the next stop, Start or the
  // destructor); each source's capture worker is its CAudioRecoder's. How
  // long a source's runs are: HandOnRuns.h.

  // The sample count at which the worker last looked at the free space.
  int64_t diskCheckedAt_ = -1;
  // Why the recording is ending by itself (kOutputDiskFull, the file's
  // folder removed), 0 while it goes on.
  int endCode_ = 0;
  // Whether the file can go on being written: 0, or why it cannot.
  int CheckOutputFile(COutputFile& writer);
  // Reopens the sources whose stream ended with the sound server; 0, or
  // kOutputSoundServerLost when the server has stayed away too long.
  int CheckSources();
  int64_t sourcesCheckedAt_ = 0;
  // When the sources were last looked at while nothing was encoded.
  std::chrono::steady_clock::time_point sourcesCheckedTime_;
  // The gaps filled this recording (FilledGaps); a leaf lock.
  mutable std::mutex gapsMutex_;
  std::vector<FilledGap> gaps_;
  // The silence the end put after a source's last audio, placed short of
  // the key, beside the other's (seconds 0: none): told with the gaps.
  FilledGap paddedTail_{0, 0, 0, false};
  // What the end says of the gaps a user hears (empty: none).
  std::wstring GapsNote() const;
  // Stand-in silence of sources that are all lost with the sound server,
  // by key: written when the server comes back (the gap filled), dropped
  // when the recording ends without it, so that the file holds what was
  // recorded and no made-up tail. Worker thread only.
  std::map<int, std::vector<std::unique_ptr<CAudioPacket>>> heldStandIns_;
  // Whether a stand-in of `key` is to be held: every source is lost.
  bool HoldStandIn(int key);
  // Resamples one packet of `key` into its FIFO (rebuilt on a format
  // change) and encodes what the mix makes whole; non-zero ends the
  // recording.
  int FeedSource(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s, int key, const CAudioPacket& p);
  // The sources being reconnected, since when the first of them is.
  std::set<int> reconnecting_;
  std::chrono::steady_clock::time_point sourcesLostSince_;
  // Ends the recording for endCode_ after writing what was captured up
  // to now; the code to report.
  int EndByItself(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s);
  static void WakeWorker(void* wake);
  // A source no waveform watches hands on its audio in longer runs.
  void FitRunToTap(int key, CAudioRecoder& source);
  void FitRunsToTaps();  // on the worker, after a tap came or went
  std::atomic<bool> tapsChanged_{false};
  std::atomic<bool> tapsLive_{true};
  void WorkerMain(CArgOutput s);
  // Names the file by the capture time of the audio `recordedNs` into the
  // recording, its first sample.
  int OpenOutput(COutputFile& writer, const CArgOutput& s, int64_t recordedNs);
  int CloseOutput(COutputFile& writer, const CArgOutput& s);
  // Removes the closed file that got no audio, and says so at the end.
  bool RemoveEmptyFile(COutputFile& writer, const CArgOutput& s);
  // Encodes every whole frame the sources make; with `lastPart`, at the
  // end, also what is left of less than a frame, where the encoder takes
  // a short last frame.
  int EncodeMixed(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s, bool lastPart = false);
  // A write or an encode failed: closes the file (with what it holds
  // whole) and gives the code the recording ends with.
  int EndOnWriteFailure(COutputFile& writer, const CArgOutput& s, int rc);
  // Hands what was encoded to the file; a failed write ends as above.
  int HandOnToFile(COutputFile& writer, const CArgOutput& s);
  int AddSourceFifo(CAudioMixer& mixer, COutputFile& writer, int key, int rate, int channels, int volume,
                    uint64_t speakers);
  // Handles the commands taken at one wake; non-zero ends the recording.
  int HandleCommands(CCmdQueue::Commands& commands, CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s);
  int ReportResult(int code, const std::wstring& path, const CArgOutput& s);
  void Notify(COutputCallInfo& info, const CArgOutput& s);
  // Marks source `key` open (its openedAt_ set), cut at a stop pressed
  // before it opened.
  void NoteOpened(int key);
  // The system sound's device keeps standbys on the other outputs while
  // the recording runs (CAudioDev::SetStandbys).
  void ReadyStandbys();
  bool StartSource(int key, const std::wstring& name, const std::wstring& id, int loopback);
  // Start's work with the settings `s`: opens the sources and starts the
  // worker.
  void StartNow(const CArgOutput& s);
  // Start's two halves: the recording's state set up (on the caller's
  // thread, so that it shows recording at once), and the sources opened
  // and the worker started (on starter_ for a start from a window).
  // `key`: the start's moment; `paused`: paused from its first sample;
  // `moveOn`: the phase moves to recording (not for a recording whose stop
  // was pressed already).
  void BeginRecording(std::chrono::steady_clock::time_point key, bool paused, bool moveOn = true);
  void OpenSourcesAndRun(const CArgOutput& s);
  // Opens the sources of a start asked for while no stop's work ran:
  // joined by the stop's thread, or by the next Start.
  std::thread starter_;
  // The end's moment (steady ns; 0 while none): a source that opens after
  // it hands on nothing.
  std::atomic<int64_t> endAtNs_{0};
  // The open result that says most of why sources did not open: the
  // server not answering, else the first failure (starter's thread).
  int worstOpen_ = 0;
  // The start's key (BeginRecording), for the opening's length and where
  // the kept system sound's history is taken from.
  std::chrono::steady_clock::time_point beganAt_;
  // Told with the recording's end: it went on without a source it was
  // asked for, or its file got no audio and was removed (starter's
  // thread, then the worker's).
  std::wstring sourcesNote_;
  // The end's catch-up (StopCatchUp.cpp). Waits until every source has
  // handed on its audio up to the end's moment, for as long as that audio
  // is on its way by what the sound server says of the source's stream (a
  // loaded machine hands it on late); `waitSome` waits
  // up to the time given, or less when a source hands something on, and
  // says whether to go on waiting. Logs how long it waited and why.
  void CatchUpWithEnd(const std::function<bool(std::chrono::milliseconds)>& waitSome);
  // A source still behind the end is not waited for any more: silence
  // stands in for it as far as stop_catch_up::SilenceUntilNs says by the
  // server's word on it (`verdicts`, one per source key): up to the end
  // for a source the server says gives silence or a quiet device, else
  // only as far as the other source's audio reaches (none when alone).
  void PadBehindSources(const stop_catch_up::Verdict* verdicts);
  // OnCapture past the taps: silence the recorder makes up itself goes
  // here, so that a tap sees only what the sources handed on.
  int HandOn(CAudioPacket& packet);
  // Notes when a source last handed on real audio, and the longest it
  // went without.
  void NoteDelivery(const CAudioPacket& packet);
  stop_catch_up::SourceView ViewSource(int key, bool lost) const;
  // Where the stop falls in each source's audio: now.
  void MarkStopMoment();

  // Per source key (0 microphone, 1 system sound): when its device was
  // opened, and how far its audio handed on so far reaches since then (by
  // the server's moments where PlacePacket goes by them, else the
  // nanoseconds handed on), real or silent, paused or not.
  static constexpr int kSourceKeys = 2;
  std::chrono::steady_clock::time_point openedAt_[kSourceKeys];
  std::atomic<bool> opened_[kSourceKeys] = {};
  std::atomic<int64_t> capturedNs_[kSourceKeys] = {};
  // The rate and channels of each source's last packet: its stop's
  // silence is made in them, so that it takes no new FIFO.
  std::atomic<int> lastRate_[kSourceKeys] = {};
  std::atomic<int> lastChannels_[kSourceKeys] = {};
  // Where a stop falls in each source's audio: what a source hands on
  // past it (while the stop waits for a late source) is left out.
  std::atomic<int64_t> stopAtNs_[kSourceKeys] = {};
  // A stop waits on this for the sources' audio to reach its moment: each
  // source's hand-on wakes it, rather than the stop looking every few
  // milliseconds.
  std::mutex catchUpMutex_;
  std::condition_variable caughtUp_;
  // The stretches of each source's audio that a pause leaves out, from the
  // moment of the pause to that of the resume (open while paused), in the
  // same nanoseconds as capturedNs_. A source hands its audio on late, so
  // a packet that arrives after the pause may hold audio from before it,
  // and one that arrives after the resume audio from the pause.
  struct PausedStretch {
    int64_t fromNs, toNs;
  };
  mutable std::mutex pausesMutex_;
  std::vector<PausedStretch> pauses_[kSourceKeys];

  // The recording's own clock, from the start's key and then from where
  // the file begins (BeginAt),
  // with its pauses: its recorded time, and when each moment of its audio
  // was captured, to name and date each file by. Driven by StartNow,
  // Pause, Resume and TakeEndMoment only, under pausesMutex_: audio that
  // arrives late, for the time before a pause or the end, moves it no more.
  std::unique_ptr<CRecordingClock> clock_;
  // The end's moment, the user's stop or an end by itself: the clock's
  // time stops, and each source's audio is cut, here.
  void TakeEndMoment();
  // Whether the user's stop took its moment before the recording ended by
  // itself: then everything up to that stop reaches the file.
  bool StopMomentTaken() const;
  // A pause asked for while a start waits for the last stop's work: the
  // recording that start begins is paused from its first sample. Set by
  // Pause, cleared by Resume and by each new start asked for meanwhile
  // (under pausesMutex_); BeginRecording reads it under the same lock as it
  // moves to recording.
  std::atomic<bool> startPaused_{false};
  // Nanoseconds of a source's audio since its device opened, now.
  int64_t CaptureClockNs(int key) const;
  // Leaves the parts of `packet`, which starts at capture time `at`, that
  // a pause or the stop left out out of it, and what came before the
  // file's beginning (`beginAt`, in the same time); with `beginOnly`, only
  // that.
  void CutPausedAndStopped(CAudioPacket& packet, int64_t at, int64_t beginAt, bool beginOnly = false);
  // Where a packet's audio falls in its source's capture time (the
  // nanoseconds since its device opened): the moment the server says it
  // was captured at, or, where nothing says, right after the source's
  // last audio; moves capturedNs_ on to its end.
  int64_t PlacePacket(const CAudioPacket& packet, int64_t length);
  // Where the file begins (steady ns): at the start's key, or at the first
  // source's open (DecideBeginning, before the worker starts); and each
  // source's first audio fed (worker only).
  std::atomic<int64_t> beginAtNs_{0};
  // Per source: its audio is placed where the server says it was
  // captured (the kept system sound, open and timed since before the key;
  // a microphone).
  std::atomic<bool> placedByServer_[kSourceKeys] = {};
  // A source whose open failed because the sound server did not answer,
  // beside one that opened (AwaitServer): opened again once the server
  // answers, silent until its first audio, level with the other source,
  // and told with the end (AwaitedSources.cpp). kGaveUp: the server
  // answered and the device still did not open. Worker only but await_.
  enum class Await { kNone, kAwaiting, kReopened, kGaveUp };
  std::atomic<Await> await_[kSourceKeys] = {};
  int64_t reopenedAtNs_[kSourceKeys] = {}, awaitSilenceNs_[kSourceKeys] = {};
  std::chrono::steady_clock::time_point awaitTriedAt_;
  bool AwaitServer(int key, int result);  // under sourcesMutex_
  void DropAwaitedIfAlone();
  void OpenAwaitedSources();
  int FeedAwaitedSilence(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s, bool all);
  int64_t AwaitedLead(int key, int64_t at, int64_t beginAt);
  std::wstring AwaitedNote() const;
  // Per source opened at the start and placed by the server: the file
  // begins no earlier than its first audio (a device that had captured
  // nothing yet when its stream opened has no silence made up for it),
  // where no other source has audio from the key on.
  std::atomic<bool> beginsAtFirstAudio_[kSourceKeys] = {};
  bool begun_[kSourceKeys] = {};
  // Per source: some of the audio its stream delivered went to the mix
  // (not silence made up for it: the capture worker's stand-ins, the
  // recorder's gaps, leads and stop padding). Set by the worker.
  std::atomic<bool> fedAny_[kSourceKeys] = {};
  // Per source placed by the server: where the audio fed so far ends (in
  // its capture time). Worker only.
  int64_t fedUntilNs_[kSourceKeys] = {};
  // A source's next audio placed this much or more past where its audio
  // so far ended: the server handed nothing on for the time between (a
  // server held up, PipeWire's graph skipping its clients' cycles under
  // load, a PulseAudio daemon held longer than it keeps a stream's audio,
  // the stream moved to another sink). Silence is kept there, so that the
  // file's time stays the keys' time. The server's moments for one block
  // and the next differ by less than this where nothing was missed, and
  // a clock that drifts moves them apart a little at each block, never at
  // once; smaller steps go on right after what came before.
  static constexpr int64_t kServerSkipNs = 15'000'000;
  // A step is weighed by the source's audio after it, this much of it:
  // placed on from where the step puts it, the server handed nothing on
  // (a gap); placed back, one answer erred (its audio follows on).
  static constexpr int64_t kStepConfirmNs = 60'000'000;
  // A step in the first this much of a stream is its answers settling.
  static constexpr int64_t kSettlingNs = 500'000'000;
  enum class Step { kNone, kGap, kJitter, kUndecided };
  // What the step in the placement of the first of `key`'s ripening
  // packets is; kUndecided while too little of the audio after it has come
  // (at the end, `all`, such a step is followed on from).
  Step WeighStep(int key, bool all) const;
  // Places `packet` right after the source's audio so far.
  void PullBack(CAudioPacket& packet, int key);
  bool pulledBackSaid_[kSourceKeys] = {};  // worker only
  // Gaps this long or more are ones a user hears, and told with the end.
  static constexpr int64_t kGapToldNs = 50'000'000;
  // Silence for the capture times [`fromNs`, `toNs`) of a source that
  // hands on `next` at `toNs`, cut by the pauses and the stop.
  int FeedSkipSilence(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s, const CAudioPacket& next,
                      int64_t fromNs, int64_t toNs, int64_t beginAt);
  // The file's beginning moved to the sources' first audio (worker only).
  bool beginSettled_ = false;
  // Whether the beginning is settled now: once every source that begins
  // at its first audio has some, or at the end (`all`).
  bool SettleBegin(bool all);
  // Where the file begins, once the sources are open (`keptFrom`: where
  // the kept system sound's replayed history begins, 0 for none): sets
  // beginAtNs_ and returns it. A microphone alone may begin later still, at
  // its first audio (SettleBegin).
  std::chrono::steady_clock::time_point DecideBeginning(int64_t keptFrom);
  // Places a server-placed packet no earlier than where its source's fed
  // audio ends.
  void FollowOn(CAudioPacket& packet, int key);
  bool followsOnSaid_[kSourceKeys] = {};  // worker only
  // Silence for `lead` ns before a source's first audio (`first`), which
  // began after the file did.
  int FeedLeadSilence(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s, const CAudioPacket& first,
                      int64_t lead);
  // Each source's packets taken from the queue whose audio is not all
  // played yet (a sink's monitor hands it on ahead), oldest first: fed
  // once it is, cut by the pauses and the stop as they stand then, or all
  // at the end (`all`). Worker thread only.
  std::deque<std::unique_ptr<CAudioPacket>> ripening_[kSourceKeys];
  // At the end: silence for a source placed by the server that had
  // captured nothing by the stop, as long as the recording.
  int FeedSilentSources(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s);
  int FeedRipe(CAudioMixer& mixer, COutputFile& writer, const CArgOutput& s, bool all);
  // Each source's volume changes not yet reached by its audio fed, with
  // the moments they were asked for, oldest first (worker only).
  struct VolumeChange {
    int64_t atNs;
    int volume;
  };
  std::vector<VolumeChange> volumes_[kSourceKeys];
  // Sets `key`'s volume to the one asked for by the moment `atNs` its next
  // audio was captured at (0: every change asked for so far).
  void TakeVolumeAt(CAudioMixer& mixer, int key, int64_t atNs);
  // Per source: when it last handed on real audio (steady clock, ns; 0
  // none yet), and the longest it went without this recording.
  std::atomic<int64_t> lastRealAtNs_[kSourceKeys] = {};
  std::atomic<int64_t> longestGapNs_[kSourceKeys] = {};
  std::atomic<int64_t> sampleCounter_{0};
  std::atomic<int> encoderRate_{0};  // of sampleCounter_
  std::mutex sourcesMutex_;
  std::map<int, std::unique_ptr<CAudioRecoder>> sources_;
  // Held while a tap is called, so that one removed is called no more.
  std::mutex tapsMutex_;
  IProcessCapture* taps_[kSourceKeys] = {};
  // Released after every run of a source's audio queued, after every other
  // command and by Stop.
  std::unique_ptr<CWakeSignal> wake_;
  std::atomic<uint64_t> workerWakes_{0};
  // Per source key: the nanoseconds of its audio queued since it last woke
  // the worker. A watched source hands on a fragment at a time, for the
  // waveform; the worker is woken once a run's worth has gathered, as for a
  // source nobody watches (the audio waits in the queue meanwhile, where
  // any other wake, a stop's included, takes it).
  std::atomic<int64_t> unwokenNs_[kSourceKeys] = {};
  CCmdQueue commands_;
  // The one thread that mixes, encodes and writes: started by StartNow,
  // joined by the stop's thread.
  std::thread worker_;
  // The life of a recording as Start and the stops drive it; MoveTo makes
  // every change (under controlMutex_), and lists the moves there are.
  // What the caller sees is GetState/StopUnderWay/StartPending, read
  // from it without the lock; waiting_ holds the starts asked for during
  // the stop's work.
  enum class Phase {
    kIdle,               // no recording, no stop's work
    kRecording,          // the worker runs (or has ended by itself, not yet joined)
    kStopping,           // the stop's thread waits for the audio, then joins the worker
    kStoppingThenStart,  // ... and a start waits for it to be done
  };
  void MoveTo(Phase next);
  static const char* PhaseName(Phase phase);
  std::atomic<Phase> phase_{Phase::kIdle};
  // A start asked for while the last stop's work runs, with its key and,
  // once pressed, its stop's: in the order asked; only the last can be
  // without a stop (then the phase is kStoppingThenStart).
  struct WaitingTake {
    CArgOutput settings;
    std::chrono::steady_clock::time_point startAt, stopAt;  // stopAt: none yet
    bool paused = false;                                    // paused when its stop came
    bool Stopped() const { return stopAt != std::chrono::steady_clock::time_point{}; }
  };
  std::deque<WaitingTake> waiting_;
  // The stop's work, on stopper_: the catch-up, the worker joined, then
  // each waiting start's recording made (those stopped already, from
  // their keys) and the last one begun.
  void FinishStop(bool catchUp);
  // The catch-up for the end and the worker joined.
  void EndRecording(bool catchUp);
  // A waiting start whose stop was pressed too: recorded between its keys
  // from what its sources still hold, and ended (stopper's thread).
  void RecordBetweenKeys(const WaitingTake& take);
  // The sources a stop leaves open, capturing from its moment on, for the
  // starts pressed during its work (CarriedSources.cpp): each such start
  // takes them over (TakeCarriedSource, in StartSource) and gets their
  // audio from its key on (ReplayCarried); the rest are closed
  // (CloseCarried) once no start waits. A stop begins it, the recording's
  // end parks its sources there (CarrySource), or closes them.
  std::unique_ptr<carried::Sources> carried_;
  void BeginCarrying();
  bool CarrySource(int key, std::unique_ptr<CAudioRecoder>& source);
  bool TakeCarriedSource(int key, const std::wstring& name, const std::wstring& id, int loopback);
  void ReplayCarried();
  bool CarryingAny();
  void CloseCarried();
  // Runs the stop's work; joined by the next stop, Start or the
  // destructor (through Stop).
  std::thread stopper_;
  std::mutex controlMutex_;

  // The system sound kept ready while the window shows
  // (KeepSystemSoundReady; KeptSystemSound.cpp). The kept source hands
  // its packets to `keptTap_`: while no recording has it, they go into a
  // history of its last seconds; while a recording has it, to the
  // recording, as any source's. Opened and closed on `keeper_`, since an
  // open waits on the sound server and the caller is a window.
  struct KeptTap : IProcessCapture {
    COutputRecorder* owner = nullptr;
    std::mutex mutex;
    bool recording = false;
    std::deque<CAudioPacket> history;
    int OnCapture(CAudioPacket& packet) override;
  };
  // Seconds of audio the history keeps: more than a sink renders ahead
  // of what it plays (its monitor hands that on before it is heard).
  static constexpr int64_t kKeptHistoryNs = 4'000'000'000LL;
  // How often the keeper looks at a kept source that may have been lost
  // (the sound server restarted) to open it again.
  static constexpr std::chrono::seconds kKeeperLookEvery{3};
  void KeeperLoop();
  // The kept source for a recording of key 1 on device `id` (null: none
  // kept there, or not in a state to record); under sourcesMutex_.
  std::unique_ptr<CAudioRecoder> TakeKeptSource(const std::wstring& name, const std::wstring& id, int loopback,
                                                std::chrono::steady_clock::time_point& openedAt);
  // Hands the kept history on to the recording, from its key on, and
  // the source's audio from now on (after BeginRecording and the open).
  // Returns where the audio handed on begins (steady ns; 0: none).
  int64_t ReplayKeptHistory();
  // At the recording's end: the kept source goes back to being kept
  // (true), or is to be closed as any source (false).
  bool GiveBackKeptSource(std::unique_ptr<CAudioRecoder>& source);
  // Opens the device kept ready (null when it cannot be opened).
  std::unique_ptr<CAudioRecoder> OpenKeptSource(const std::wstring& name, const std::wstring& id);
  KeptTap keptTap_;
  // What the window wants kept (empty name: none), the keeper's end and a
  // nudge to look again, under wishMutex_: the window takes no other lock
  // of the kept source, since the keeper and a start hold keptMutex_
  // while they ask the sound server about it. keptMutex_ before
  // wishMutex_ where both are held.
  std::mutex wishMutex_;
  std::condition_variable keptChanged_;
  std::wstring keptName_, keptId_;
  bool keeperEnds_ = false;
  bool keptNudged_ = false;
  std::thread keeper_;
  // The kept source, while no recording has it, and since when it is open.
  std::mutex keptMutex_;
  std::unique_ptr<CAudioRecoder> kept_;
  std::chrono::steady_clock::time_point keptOpenedAt_;
  bool keptTaken_ = false;  // a recording has it
};
