// Turns one capture device into a steady stream of packets delivered, on a
// worker thread of its own, to one listener. While the device delivers
// nothing, the worker makes silent packets of the device's format, paced by
// the clock, so a quiet source still advances at real time: for an open
// stream only where the sound server says its source has nothing to come
// (a server held up writes that time's audio when it goes on).
#pragma once

#include "audio/AudioDev.h"
#include "audio/AudioPacket.h"
#include "audio/PacketQueue.h"
#include "win32/windows.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CWakeSignal;

// A device that has delivered nothing for this long is stood in for by
// silence (only where its server says nothing is to come). A live source can run this late without being gone: the
// server hands blocks over a fragment (100 ms) at a time, a source that follows another (a monitor, a remapped device)
// adds its master's buffer, and on a loaded machine the server or this process may be held up for a while. A device
// that is gone is stood in for within this time, and the mix catches up at once.
constexpr long kCaptureSilenceAfterMs = 2500;
// While the device is open, the newest silence standing in for it (this
// many seconds of it) is held back instead of handed on, and audio that
// turns up late takes its place. The server keeps at most 3 s for a client
// that does not read, so any audio it still delivers finds its stand-in
// held. What it costs: a listener that mixes this source with another
// waits that much longer while the device is silent.
constexpr double kStandInHoldSeconds = 3.5;
// Blocks the worker's queue holds (33 s of 10 ms blocks): more than the
// silence wait, and more than a stream hands on at once after its server
// was held up (the 32 s the server keeps for it, all of it at once at a
// stop), so a source catching up after a stall loses nothing here. The
// queue takes memory only as it fills.
constexpr int kCaptureQueueBlocks = 3300;

class CAudioRecoder : public IPacall {
 public:
  CAudioRecoder();
  virtual ~CAudioRecoder();
  CAudioRecoder(const CAudioRecoder&) = delete;
  CAudioRecoder& operator=(const CAudioRecoder&) = delete;

  int SetOutput(IProcessCapture* sink, int key);
  // Opens the device on the device server's thread and starts the worker.
  // Returns the device's open result: 0, or the logged capture failure
  // (the worker runs either way, so a later restart can still bring the
  // device in).
  int Start();
  // What the last Start's open gave (0, or the capture host's result).
  int LastOpenResult() const { return m_openResult.load(); }
  int Stop();
  // Closes and reopens the device with its current name, id and loopback
  // selector; returns the open result. The worker and the sink stay.
  int Restart();
  bool IsStarted() const { return m_started.load(); }
  // Hands on at once the silence held back for a late device and the
  // audio waiting behind it (a listener that stops wants its stream up to
  // now and can wait no longer).
  void HandOnHeld();
  // Audio the device delivered that the worker has not handed on yet (it
  // waits in the queue, or is being handed on): a stop waits for it
  // whatever the server says of the device now.
  bool HoldsDelivered() { return m_forwarding.load() || !m_queue.Empty(); }
  // Silence standing in for the device is held back (it has delivered
  // nothing for kCaptureSilenceAfterMs): HandOnHeld hands it on.
  bool HoldsSilence() const { return m_holdingSilence.load(); }
  IProcessCapture* GetSink();
  // The worker thread's name as the system lists it (at most 15 bytes; set
  // before Start): which capture wakes how often can be told from outside.
  void SetWorkerName(const std::string& name) { m_workerName = name.substr(0, 15); }

  // The stream callback's entry: 0 when the block was taken, 2 when refused.
  int OnAudioData(const int16_t* samples, int frames, int channels, int rate, int ms, int32_t tag,
                  uint64_t speakers = 0, int64_t capturedAtNs = 0) override;

  void SetName(const std::wstring& name) { m_device.SetName(name); }
  void SetId(const std::wstring& id) { m_device.SetId(id); }
  void SetLoopback(int loopback) { m_device.SetLoopback(loopback); }
  std::wstring GetName() { return m_device.GetName(); }
  std::wstring GetId() { return m_device.GetId(); }

  CAudioDev& Device() { return m_device; }

 private:
  // The worker's account of time: what it handed on against the clock.
  struct Timeline {
    struct Format {
      int frames = 0, channels = 0, ms = 0, rate = 0;
      bool operator==(const Format&) const = default;
    };
    std::chrono::steady_clock::time_point start;
    // Seconds handed to the sink or held for it, real and silent.
    double delivered = 0;
    // Silent blocks of heldFormat standing in for the open device while
    // it delivers nothing, not handed on yet; and the real blocks that
    // arrived since, which go after whatever silence is left.
    long heldBlocks = 0;
    Format heldFormat;
    std::deque<CAudioPacket> waiting;
    double onTimeSinceHold = 0;  // seconds of waiting audio that came on time
    // The device's block format last seen, for silence while it has none.
    Format lastFormat;
    // When silence last asked the server about the device.
    std::chrono::steady_clock::time_point askedAt{};
    double Elapsed() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
  };

  static void WakeWorker(void* wake);
  void WorkerLoop();
  // Hands real packets on, or holds them behind held silence; returns how
  // many took the place of silence that stood in for them.
  long Forward(std::deque<CAudioPacket>& packets, Timeline& timeline);
  // Silence while the device delivers nothing; returns when data is
  // waiting or stop is set.
  void RunSilence(Timeline& timeline);
  // At the stop: the held silence runs up to now.
  void HoldUpToNow(Timeline& timeline);
  // Seconds of the timeline silence may stand for by the server's word.
  double VouchedSeconds(Timeline& timeline);
  // Hands on the held silence, then the audio waiting behind it.
  void Release(Timeline& timeline);
  void SendSilence(long blocks, const Timeline::Format& format);

  std::mutex m_sinkMutex;
  std::atomic<bool> m_started{false};
  std::atomic<int> m_key{0};
  IProcessCapture* m_sink = nullptr;
  CAudioDev m_device;
  std::thread m_worker;  // joined by Stop (and so by the destructor)
  std::string m_workerName = "qv capture";
  std::unique_ptr<CWakeSignal> m_wake;  // maximum count 1: a burst of blocks makes one wake
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_openResult{0};
  std::atomic<bool> m_handOnHeld{false};
  std::atomic<bool> m_forwarding{false};  // from taking the queue until it is handed on
  std::atomic<bool> m_holdingSilence{false};
  CPacketQueue m_queue;
};
