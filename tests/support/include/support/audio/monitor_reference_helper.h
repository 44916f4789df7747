#pragma once
// A plain capture of one PulseAudio source into memory, read on a thread of
// its own: what a sink really played, so that a test can tell a falter of
// its own tone player (which a loaded machine causes) from a gap the
// recorder made.
#include <atomic>
#include <cstdint>
#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include <utility>

namespace audio_test {

class MonitorReference {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts capturing `source` (e.g. "speakers.monitor") mono 16-bit, in
  // fragments of `fragmentMs`, or of the server's default length (as
  // `parec` asks) when 0. On PulseAudio a short fragment asks the sink for
  // a short latency: a sink fed by a player at the default latency then
  // renders every few milliseconds instead of in bursts seconds apart,
  // and a capture opened beside it gets its first audio at once. Through
  // `server` where given, else PULSE_SERVER's. `pinned`: the capture stays
  // on `source` whatever the server does with other streams: a PipeWire
  // session moves a plain capture of the default sink's monitor to the new
  // default's when the default changes, and the reference would then hold
  // what the other sink played.
  MonitorReference(const std::string& source, int rate, int fragmentMs = 20, const std::string& server = "",
                   bool pinned = false);
  ~MonitorReference();
  void Stop();
  bool Started() const { return started_; }
  const std::string& Error() const { return error_; }
  int Rate() const { return rate_; }
  // When the first sample read was captured, on the steady clock.
  Clock::time_point FirstSample() const { return first_; }
  // Read after Stop.
  const std::vector<short>& Samples() const { return samples_; }
  // How many 10 ms blocks louder than RMS 1000 were read so far, while it
  // runs: a test waits for the sink to be heard playing.
  size_t LoudBlocksSoFar() const { return loudBlocks_.load(); }

  // How much longer than the audio it rendered the sink took from `from`
  // to `to` (steady clock), in seconds: its samples follow on, but those
  // after came that much later (a server that stalled and rendered
  // nothing meanwhile). Told by how far the capture's reads fell behind
  // its samples' count, the least of each 0.3 s beside the two moments,
  // which a read this process was late to make does not raise. Read after
  // Stop.
  double SinkLostSeconds(Clock::time_point from, Clock::time_point to) const;

  // When a stretch of the capture quieter than `rmsLimit` (10 ms blocks)
  // began, on the steady clock; the first `skipSeconds` are left out.
  std::vector<Clock::time_point> QuietBlocks(double rmsLimit, double skipSeconds) const;

 private:
  void Run(std::string source, int fragmentMs, std::string server, bool pinned);
  // A capture that asks the server not to move it (the simple API cannot).
  void RunPinned(const std::string& source, const void* attr, const std::string& server);
  // Takes what was read, in order.
  void Take(const short* samples, size_t count);
  // Where the first sample falls by a reading of the stream's latency
  // after a read; read after the reads of the first kTimedMs.
  void TimeFirstSample(uint64_t latencyUs);
  static constexpr int kTimedMs = 500;

  const int rate_;
  std::atomic<size_t> loudBlocks_{0};
  std::atomic<bool> stop_{false}, started_{false}, ready_{false};
  Clock::time_point first_{};
  bool timed_ = false;
  std::vector<short> samples_;
  size_t counted_ = 0;  // samples whose loudness was counted
  // When the capture had read how many samples, at each read.
  std::vector<std::pair<Clock::time_point, size_t>> arrivals_;
  std::string error_;
  std::thread thread_;
};

// The quiet 10 ms blocks (RMS under `rmsLimit`) of a recording `mono` at
// `rate`, from sample `from` to sample `to`, whose first sample was
// captured about `fileStart`; as times into the file (in seconds, each
// followed by a space). `players`: those a falter of what the sink played
// (as `played` caught it, its first `skipSeconds` left out) within a
// second explains, which a loaded machine's tone player or sound server
// causes and the recorder faithfully records. Each quiet block of the sink
// explains one block of the recording (a run of them one more, for the
// blocks a falter straddles): a recorder that makes a gap of its own beside
// a falter still has blocks left over. `recorders`: the rest, the
// recorder's own.
struct QuietBlocksFound {
  std::string recorders, players;
};
QuietBlocksFound QuietBlocksBeside(const MonitorReference& played, const std::vector<short>& mono, int rate,
                                   size_t from, size_t to, MonitorReference::Clock::time_point fileStart,
                                   double skipSeconds = 0.5, double rmsLimit = 1000);

// The longest run of 10 ms blocks of `mono` from `from` to `to` that are all
// louder than `rmsLimit`: where a tone's pitch and level are measured, away
// from the falters of what the sink played (which QuietBlocksBeside
// judges).
std::vector<short> LongestLoudRun(const std::vector<short>& mono, int rate, size_t from = 0, size_t to = SIZE_MAX,
                                  double rmsLimit = 1000);

}  // namespace audio_test
