// One capture device as the rest of the system names it: a wanted name and
// endpoint id with a loopback selector, and, while open, the stream that
// captures it in 16-bit blocks of one hundredth of a second, handed to a
// target. Open and Close run only on the device server's task thread.
#pragma once

#include "audio/AudioPacket.h"
#include "audio/SpeakerMap.h"
#include "capture-host/CaptureHost.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CAudioDev;
struct CCaptureContext;

// Where a stream's callback hands its blocks: the device, which passes them
// on to its target, or joins them with those of the stream it replaces.
class CStreamInput : public IPacall {
 public:
  CAudioDev* device = nullptr;
  CCaptureContext* context = nullptr;
  int OnAudioData(const int16_t* samples, int frames, int channels, int rate, int ms, int32_t tag,
                  uint64_t speakers = 0, int64_t capturedAtNs = 0) override;
};

// What the stream callback needs; owned by the device while it is open.
struct CCaptureContext {
  int channels = 0;  // the channel count the stream was opened with
  // The stream's channels by speaker: blocks are handed on in FFmpeg's
  // native order of these speakers (reordered here when the server's
  // order differs).
  CSpeakerOrder order;
  std::vector<int16_t> reordered;
  int rate = 0;
  int bitsPerSample = 16;
  int msPerBuffer = 0;
  std::wstring deviceName;
  IPacall* target = nullptr;  // the stream's input below
  int32_t tag = 0;
  // The device's target, which the input hands the blocks on to.
  IPacall* handOnTo = nullptr;
  CStreamInput input;
  // The end of the audio handed on so far (capturedAtNs); the device's
  // join lock guards it.
  int64_t handedEndNs = 0;
  // A standby's stream: its blocks are kept for a switch to it, not handed
  // on. The device's join lock guards it once the stream runs.
  bool standby = false;
  // What the stream was given: the server's fragment, and how much it
  // hands on in one run (that fragment or a longer batch). Under the
  // device's lock.
  int fragmentMs = capture_host::kFragmentMs;
  int runMs = capture_host::kFragmentMs;
};

class CAudioDev {
 public:
  CAudioDev();   // registers with the device server
  ~CAudioDev();  // leaves it
  CAudioDev(const CAudioDev&) = delete;
  CAudioDev& operator=(const CAudioDev&) = delete;

  void SetName(const std::wstring& name);
  void SetId(const std::wstring& id);
  void SetLoopback(int loopback);
  std::wstring GetName();
  std::wstring GetId();
  int GetLoopback();
  void SetTarget(IPacall* target, int32_t tag);

  // 0 when the device was found, opened and started; otherwise a
  // capture_host result, logged. A device that failed stays closed (no
  // format, nothing delivered), so nobody mistakes it for a silent one.
  int Open();
  int Close();
  // Follows the endpoint the name resolves to now, when that is another
  // than the open stream's: the new stream opens beside the running one,
  // which goes on handing its audio on until the new one's audio begins
  // (by the server's timing of both); the two are joined there and the old
  // one is closed. A device not streaming is closed and opened again.
  // `resolved`: the endpoint the name resolves to now, where the caller
  // has just listed the devices (else they are listed here). Task thread
  // only.
  int Reopen(const capture_host::DeviceInfo* resolved = nullptr);
  // The joint was made (the old stream hands nothing on any more): closes
  // the old stream and makes the new one the device's. Task thread only;
  // `serial` names the switch, and a later one makes it do nothing.
  void FinishSwitch(uint64_t serial);
  // A switch whose joint was made is finished now; one still waiting for
  // it goes on. Task thread only.
  void SettleSwitch();
  // A switch still waiting for its joint is given up: the stream it was to
  // bring in is closed, and the running one goes on (or, with `keepHold`,
  // its audio waits on for another stream to replace it). Task thread only.
  void AbandonSwitch(bool keepHold = false);
  // The endpoint a switch under way brings in; empty when none is.
  std::wstring GetNextId();

  // While on, and while the device is open on the default output, a
  // capture of every other output's monitor runs beside the stream (a
  // standby): a player the server moves into the new default output plays
  // into a capture that was running already, so the switch to it loses
  // none of what the player played. Off while nothing records: the standbys
  // cost the server a capture each.
  void SetStandbys(bool on);
  bool StandbysWanted();
  // Task thread only: a standby on every output without one, and none on
  // an output gone, on the device's own, or while they are not wanted.
  void RefreshStandbys();
  // The default output changed to `defaultId` (on the endpoint watcher's
  // thread): the stream's audio from here on waits for the switch, so the
  // standby's audio from the same moment can take over where its sound
  // begins; that standby is brought in at once. Only while standbys run.
  void HoldForSwitch(const std::string& defaultId);
  // A hold that no switch followed: its audio goes on. Task thread only.
  void ReleaseHold();
  bool IsAvailable();

  // How much audio the stream hands on in one run (capture_host's
  // kFragmentMs unless set): kept for later opens and applied to an open
  // stream at once.
  void SetFragmentMs(int ms);
  int GetFragmentMs();
  // At least this much audio per run (0: a fragment's), while the server
  // still sends a fragment at a time (capture_host::SetStreamBatch): kept
  // for later opens and applied to an open stream at once.
  void SetBatchMs(int ms);
  // The recording is about to stop: the open stream hands on what it holds
  // at once, and each block from now on as it comes (until it is closed).
  void HandOnAtOnce();
  // The stream runs on after that stop (kept for the next recording): a
  // run at a time again.
  void HandOnInRuns();

  // True while a stream captures.
  bool IsOpened() const { return m_opened.load(); }
  // True when the device is open but its stream has ended under it: the
  // sound server went away (or the device with it). Only a reopen brings
  // it back. While a standby still captures, not until the switch to the
  // server's new default had time to come.
  bool IsLost();
  // What the server says of the open stream's audio still to come
  // (capture_host::QueryStreamDelivery); an ended stream while closed.
  // Without `ask`, what it said last, asking nothing.
  capture_host::StreamDelivery Delivery(bool ask = true);
  // The open stream's server answers (capture_host::StreamServerAnswers);
  // false while closed.
  bool ServerAnswers();
  // True from Open (whatever its outcome) until Close: the device is meant
  // to capture, and a default-device change may retry it.
  bool IsWanted() const { return m_wanted.load(); }

  // The format of the open stream; all 0 while closed.
  int GetFramesPerBuffer();
  int GetMsPerBuffer();
  int GetChannels();
  int GetSampleRate();
  // The open stream's speakers (CSpeakerOrder::speakers); 0 while closed
  // or when the server's map names no layout.
  uint64_t GetSpeakers();
  // The four above in one locked read, so they always belong together.
  void GetFormat(int& frames, int& channels, int& ms, int& rate);
  // The endpoint the last open resolved to (a placeholder's default at that
  // time), and whether it was a twin; empty while closed or failed.
  std::wstring GetOpenedId();
  int GetOpenedLoopback();
  capture_host::DeviceInfo GetDeviceInfo();

  // Called by a stream's input on the stream's thread.
  int OnStreamBlock(CCaptureContext* from, const int16_t* samples, int frames, int channels, int rate, int ms,
                    uint64_t speakers, int64_t capturedAtNs);

  // Guards every field below; PortAudio-style calls run without it.
  std::mutex& Mutex() { return m_mutex; }
  // For CAudioRecoder::Start, which sets target and tag under Mutex().
  void SetTargetLocked(IPacall* target, int32_t tag) {
    m_target = target;
    m_tag = tag;
  }

 private:
  void ResetFormatLocked();
  void ApplyFragment();
  // While standbys run on the default output, the server sends the
  // device's stream a short fragment at a time (kFollowFragmentMs): it
  // drops what it had not sent with a capture it ends (an output
  // unplugged), and a PipeWire session places the audio a player it moves
  // left the old output with up to a fragment off. The standbys keep the
  // usual fragment: they cost the server as little as a bare capture.
  static constexpr int kFollowFragmentMs = 20;
  bool FollowsDefaultOutputLocked() const;
  // Resolves name, id and loopback to an endpoint and opens (not starts) a
  // stream on it; the initialisation it holds goes with the stream.
  int OpenStream(capture_host::Stream*& stream, CCaptureContext*& context, capture_host::DeviceInfo& info,
                 std::string& wanted, const capture_host::DeviceInfo* resolved = nullptr);
  void TakeStreamLocked(capture_host::Stream* stream, CCaptureContext* context, const capture_host::DeviceInfo& info);

  // A stream replacing another while both run, on the streams' thread,
  // under m_joinMutex. Times are the server's (capturedAtNs). The old
  // stream's blocks wait until the new one's audio shows whether its sound
  // begins in them; the new one's wait for the joint.
  struct Join {
    struct Block {
      std::vector<int16_t> samples;
      int frames = 0, channels = 0, rate = 0, ms = 0;
      uint64_t speakers = 0;
      int64_t at = 0;
      int64_t End() const;
    };
    bool active = false;  // from the new stream's open until the old one's close
    bool joined = false;  // the joint was made: the old stream's audio ends there
    uint64_t serial = 0;
    CCaptureContext* old = nullptr;
    CCaptureContext* fresh = nullptr;
    int oldRunMs = 0;         // how much the old stream hands on at once
    int64_t jointNs = 0;      // where the new stream's audio goes on
    int64_t audioAtNs = 0;    // the new stream's first sound (0: none yet)
    int64_t freshFromNs = 0;  // the new stream's first block
    int64_t freshEndNs = 0;   // and the end of its last
    int64_t oldCameToNs = 0;  // the end of the old stream's last block
    // What the old stream had handed on when the default output changed:
    // a standby's audio from there on is the new stream's.
    int64_t noticeEndNs = 0;
    std::deque<Block> oldWaiting, freshWaiting;
  };
  // With m_joinMutex held.
  void JoinBlock(bool fromOld, Join::Block&& block);
  void PumpJoin();
  void MakeJoint(int64_t jointNs);
  void HandOnOld(const Join::Block& block, int frames);
  void HandOnFrom(int64_t fromNs, const int16_t* samples, int frames, int channels, int rate, int ms, uint64_t speakers,
                  int64_t at);
  // Hands on the old stream's waiting blocks and ends the join: the old
  // stream goes on as the live one.
  void ReleaseOldLocked();
  // Keeps a standby's block for a switch to it.
  void KeepStandbyBlock(CCaptureContext* from, const int16_t* samples, int frames, int channels, int rate, int ms,
                        uint64_t speakers, int64_t capturedAtNs);

  struct Standby {
    capture_host::Stream* stream = nullptr;
    CCaptureContext* context = nullptr;
    capture_host::DeviceInfo info;
  };
  // The standby on `id` taken out of the list (stream null when none).
  Standby TakeStandbyLocked(const std::string& id, bool loopback);
  // With m_mutex and m_joinMutex held. A join's hold of the live stream's
  // audio from here on.
  void BeginHoldLocked();
  // The stream a switch brings in, in the join begun; `running` for a
  // standby, whose kept audio since the notice joins at once.
  void BringInLocked(const Standby& next, bool running);
  void CloseStandbys(std::vector<Standby>& standbys);
  // A switch's old stream kept as the standby of its output, when standbys
  // run; false when it is to be closed.
  bool KeepAsStandby(capture_host::Stream* stream, CCaptureContext* context, const capture_host::DeviceInfo& info);

  std::atomic<bool> m_opened{false};
  std::atomic<bool> m_wanted{false};
  std::mutex m_mutex;
  int m_framesPerBuffer = 0;
  int m_msPerBuffer = 0;
  int m_channels = 0;
  int m_rate = 0;
  uint64_t m_speakers = 0;
  std::wstring m_name = L"__device_out_default";
  std::wstring m_id;
  int m_loopback = 1;
  int m_fragmentMs = capture_host::kFragmentMs;
  capture_host::DeviceInfo m_info;  // of the opened device, with its own name and id
  std::wstring m_openedId;
  int m_openedLoopback = 0;
  int m_batchMs = 0;
  IPacall* m_target = nullptr;
  int32_t m_tag = 0;
  capture_host::Stream* m_stream = nullptr;
  CCaptureContext* m_context = nullptr;
  // The stream replacing m_stream, until the joint is made and FinishSwitch
  // takes it in.
  capture_host::Stream* m_nextStream = nullptr;
  CCaptureContext* m_nextContext = nullptr;
  capture_host::DeviceInfo m_nextInfo;
  // Never held while the capture host is called: the streams' callbacks
  // take it, and the host's loop is locked there.
  std::mutex m_joinMutex;
  Join m_join;
  CCaptureContext* m_liveContext = nullptr;  // the stream that hands on outside a switch
  // The standbys' latest audio, by context, under m_joinMutex.
  std::map<CCaptureContext*, std::deque<Join::Block>> m_standbyAudio;
  // Under m_mutex.
  bool m_standbysWanted = false;
  std::chrono::steady_clock::time_point m_endedSeenAt;  // when IsLost first found the stream ended
  std::vector<Standby> m_standbys;
};

// The stream of one capture: opens `info` with its own channel count, and
// with half as many again while the server refuses, down to one.
capture_host::Stream* OpenCaptureStream(const capture_host::DeviceInfo& info, IPacall* target, int32_t tag,
                                        CCaptureContext* context, int* result);
int CaptureStreamCallback(const short* input, unsigned long frames, int64_t capturedAtNs, void* context);
int CloseCaptureStream(capture_host::Stream* stream);
