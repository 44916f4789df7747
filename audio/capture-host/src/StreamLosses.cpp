#include "StreamLosses.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>

#include "HostLog.h"

namespace capture_host {

namespace {

// Losses, by whose they are: the server's (holes, audio that never
// reached the stream's buffer) and this process's own (audio the server
// dropped from the buffer because the stream was not read in time).
struct LossTally {
  std::atomic<unsigned> count{0};
  std::atomic<uint64_t> usec{0};
  // Counts a loss; true when it is to be logged: each of the first
  // hundred (a loaded machine's hour may well have that many), then every
  // hundredth, so that a server that keeps losing audio does not fill the
  // log.
  bool Add(pa_usec_t lost, unsigned& n) {
    usec += lost;
    n = ++count;
    return n <= 100 || n % 100 == 0;
  }
  ServerLoss Read() const { return ServerLoss{count.load(), usec.load() / 1000}; }
};
LossTally g_serverLoss, g_unreadLoss;

// A stream unread for this long may have lost audio in the server's
// buffer, which holds kMaxBacklog; audio found missing within kLateBlame
// after it is taken for that loss.
constexpr auto kReadLate = std::chrono::milliseconds(kMaxBacklog / PA_USEC_PER_MSEC * 4 / 5);
constexpr auto kLateBlame = std::chrono::seconds(30);
// A hold this long is told in the log; shorter ones (a loaded machine's)
// only start the write index's watch afresh.
constexpr int64_t kHoldToldNs = 1'000'000'000;

// Time the source never handed the stream, counted and logged: the
// server's loss, unless the stream had just gone unread for about as long
// as the server keeps audio for it (a server that drops what its full
// buffer cannot take, the PulseAudio daemon, shows it only so). No silence
// goes in for it: it is found seconds after it happened, and silence then
// would cut into audio that came whole. A skipped cycle of the server's
// graph is missed by every client of the source alike.
void NoteMissingTime(Stream& st, int64_t usec) {
  const pa_sample_spec* spec = pa_stream_get_sample_spec(st.pa);
  const size_t frame = spec ? pa_frame_size(spec) : 0;
  if (frame == 0) return;
  const size_t measured = pa_usec_to_bytes(static_cast<pa_usec_t>(usec), spec) / frame * frame;
  size_t whole = measured;
  // Found within a part of a cycle; where the server hands on whole
  // cycles, what it lost is whole cycles too, but never more than was
  // found missing (which the watch keeps within the time it could have
  // happened in).
  if (st.indexStep >= pa_usec_to_bytes(5 * PA_USEC_PER_MSEC, spec) && st.indexStep % frame == 0)
    whole = std::min(measured, std::max<size_t>(1, (whole + st.indexStep / 2) / st.indexStep) * st.indexStep);
  const double ms = pa_bytes_to_usec(whole, spec) / 1000.0;
  const bool ours = st.lastReadLate != std::chrono::steady_clock::time_point{} &&
                    std::chrono::steady_clock::now() - st.lastReadLate < kLateBlame;
  unsigned n = 0;
  if (!ours) {
    if (g_serverLoss.Add(pa_bytes_to_usec(whole, spec), n))
      HostLog(
          "the server lost %.1f ms of \"%s\" before it reached the stream (its source handed on that much less "
          "than its clock ran; %u losses of the server's so far)",
          ms, st.deviceName.c_str(), n);
    return;
  }
  // What one late read dropped may be found in more than one step as the
  // watch's window moves on: each within the blame window is ours.
  if (g_unreadLoss.Add(pa_bytes_to_usec(whole, spec), n))
    HostLog(
        "%.1f ms of \"%s\" were lost here: the stream was not read before the server's buffer for it filled, "
        "and the server dropped them (%u such losses so far)",
        ms, st.deviceName.c_str(), n);
}

// The write index against the server's clock: a source that handed the
// stream less than the clock ran lost it on the server's side. Only while
// the source runs: a suspended one owes the stream nothing. A server held
// up wrote nothing meanwhile and lost nothing by it: its clock ran on
// while it stood, so the watch starts afresh.
void WatchWriteIndex(Stream& st, const pa_timing_info& timing, bool held, int64_t heldNs) {
  if (held) {
    if (heldNs >= kHoldToldNs && st.running)
      HostLog("the server did not answer on \"%s\" for %lld ms (held up): no loss is counted for that time",
              st.deviceName.c_str(), static_cast<long long>(heldNs / 1000000));
    st.missing.Reset();
    return;
  }
  if (!st.running || timing.write_index_corrupt || !timing.playing) {
    st.missing.Reset();
    return;
  }
  const pa_sample_spec* spec = pa_stream_get_sample_spec(st.pa);
  if (!spec || timing.write_index < 0) return;
  st.indexStep = std::gcd(st.indexStep, static_cast<uint64_t>(timing.write_index));
  const int64_t answered = SteadyAt(timing.timestamp);
  const int64_t lost = st.missing.Sample(answered, static_cast<int64_t>(pa_bytes_to_usec(timing.write_index, spec)));
  if (lost > 0) NoteMissingTime(st, lost);
}

// A server whose buffer for a client that did not read in time overflowed
// skips the audio it could not keep and sends on from there without a hole
// in the stream: only the read index it reports tells. The gap between that
// index and what this stream took out grows by what was skipped; silence
// the length of it goes on after what the stream holds, so that the stream
// keeps real time (off by at most what it held, about a fragment). That
// loss is this process's own: it read too late.
void WatchReadIndex(Stream& st, const pa_timing_info& timing) {
  if (timing.read_index_corrupt) return;
  const int64_t gap = timing.read_index - st.consumed;
  if (!st.skipBaseKnown || !st.running) {
    st.skipBase = gap;
    st.skipBaseKnown = true;
    return;
  }
  if (gap <= st.skipBase) return;
  const pa_sample_spec* spec = pa_stream_get_sample_spec(st.pa);
  const size_t frame = spec ? pa_frame_size(spec) : 0;
  const size_t skipped = static_cast<size_t>(gap - st.skipBase);
  st.skipBase = gap;
  if (frame == 0) return;
  const size_t whole = skipped / frame * frame;
  const pa_usec_t usec = pa_bytes_to_usec(whole, spec);
  unsigned n = 0;
  if (g_unreadLoss.Add(usec, n))
    HostLog(
        "%.1f ms of \"%s\" were lost here: the stream was not read before the server's buffer for it filled, and "
        "the server dropped them (%u such losses so far): silence stands in for them",
        usec / 1000.0, st.deviceName.c_str(), n);
  if (!st.finished) st.blocks.AppendSilence(whole);
}

}  // namespace

void NoteServerHole(const Stream& st, size_t bytes) {
  const pa_sample_spec* spec = pa_stream_get_sample_spec(st.pa);
  const pa_usec_t usec = spec ? pa_bytes_to_usec(bytes, spec) : 0;
  unsigned n = 0;
  if (g_serverLoss.Add(usec, n))
    HostLog(
        "the server lost %.1f ms of \"%s\" (a hole in its buffer; %u losses of the server's so far): "
        "silence stands in for it",
        usec / 1000.0, st.deviceName.c_str(), n);
}

void NoteIndexAnswer(Stream& st, const pa_timing_info& timing, bool held, int64_t heldNs) {
  WatchWriteIndex(st, timing, held, heldNs);
  WatchReadIndex(st, timing);
}

void NoteReadRound(Stream& st) {
  const auto now = std::chrono::steady_clock::now();
  if (st.lastRound != std::chrono::steady_clock::time_point{} && now - st.lastRound >= kReadLate) st.lastReadLate = now;
  st.lastRound = now;
}

ServerLoss AudioLostByServer() { return g_serverLoss.Read(); }

ServerLoss AudioLostUnread() { return g_unreadLoss.Read(); }

}  // namespace capture_host
