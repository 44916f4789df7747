#include "capture-host/CaptureHost.h"
#include "capture-host/DeliveryBatch.h"
#include "capture-host/FrameReblocker.h"
#include "capture-host/MissingTimeWatch.h"

#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <random>

#include "HostLog.h"
#include "HostState.h"
#include "ServerQueries.h"

namespace capture_host {

struct Stream {
  Stream(int channelCount, unsigned long framesPerBlock)
      : frames(framesPerBlock), blocks(channelCount, framesPerBlock) {}

  std::shared_ptr<PulseConnection> connection;
  pa_stream* pa = nullptr;
  std::string deviceName;
  std::string source;
  unsigned long frames;
  size_t batchBytes = 0;  // a fragment or a batch: blocks go out once this much is waiting
  StreamCallback callback = nullptr;
  void* userData = nullptr;
  FrameReblocker blocks;
  // The fields below change only with the main loop locked.
  bool running = false;   // between StartStream and StopStream
  bool finished = false;  // the callback asked for no more blocks
  bool ending = false;    // hands on whole blocks as they come (HandOnStreamAtOnce)
  pa_channel_map map{};   // as the server reports it for the ready stream
  // Bytes taken out of the stream since it was connected (read, holes and
  // audio dropped while stopped), against the read index the server
  // reports: whatever the server skipped to keep its buffer within bounds
  // opens a gap between the two (OnTimingUpdate).
  int64_t consumed = 0;
  int64_t skipBase = 0;
  bool skipBaseKnown = false;
  // The server's answers on its write index, for a stop that asks whether
  // audio is still on its way (QueryStreamDelivery): the index last
  // reported, when it last moved, when the server last answered and when
  // the stop last asked.
  int64_t serverWritten = 0;
  std::chrono::steady_clock::time_point startedAt{}, indexMovedAt{}, answeredAt{}, deliveryAsked{};
  // The write index against the server's clock: audio lost before it
  // reached the stream's buffer (OnTimingUpdate). Asked for at random
  // moments (indexTimer), so that the samples fall anywhere in the
  // server's cycle.
  MissingTimeWatch missing;
  // The greatest common divisor of the write indexes seen: the server's
  // cycle, where it hands on audio a whole cycle at a time (PipeWire's
  // quantum), and a frame or so where not.
  uint64_t indexStep = 0;
  pa_time_event* indexTimer = nullptr;  // armed while running
  // When this stream last went unread for about as long as the server
  // keeps audio for it (rounds that far apart): audio that goes missing
  // then may be the server's buffer for it overflowing, a loss of ours.
  std::chrono::steady_clock::time_point lastRound{}, lastReadLate{};
};

namespace {

thread_local bool tl_inCallback = false;

// 100 ms fragments, asked for with PA_STREAM_ADJUST_LATENCY and kept to on
// our side (OnReadable): blocks go on ten at a time, ten times a second.
// With 20 ms fragments the wake-ups along the path cost about as much
// processor time again as all the rest of a recording (measured with
// recorder_bench at 20, 50 and 100 ms). The capture worker waits 2.5 s
// before it stands in with silence.
constexpr pa_usec_t kFragment = kFragmentMs * PA_USEC_PER_MSEC;
// At most three seconds wait on the server for us, as much as the capture
// worker's queue holds and more than it waits before standing in with
// silence: a client held up for less loses nothing on the server.
constexpr pa_usec_t kMaxBacklog = 3000 * PA_USEC_PER_MSEC;

void OnStreamState(pa_stream* s, void* user) {
  auto* st = static_cast<Stream*>(user);
  pa_stream_state_t state = pa_stream_get_state(s);
  if (state == PA_STREAM_FAILED && st->running)
    HostLog("the stream on \"%s\" (%s) ended: %s", st->deviceName.c_str(), st->source.c_str(),
            pa_strerror(pa_context_errno(pa_stream_get_context(s))));
  st->connection->Loop()->Signal();
}

// The server sends audio as its source produces it (a monitor every few
// milliseconds, whatever the fragment size asked for): it waits in the
// stream, and at the end of each round of the loop (HandOnFragments) the
// whole fragments there are cut into blocks that go out as one delivery
// batch, so the threads downstream wake once per fragment, not per chunk.
// What is short of a fragment stays for the next round: a round that found
// more than a fragment hands on one, not all it found, so a source that
// sends in long chunks still reaches its listeners a fragment at a time.
// Audio of a stream that delivers nothing is dropped as it comes.
void OnReadable(pa_stream* s, size_t, void* user) {
  auto* st = static_cast<Stream*>(user);
  if (st->running && !st->finished) return;
  for (;;) {
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) break;
    pa_stream_drop(s);
    st->consumed += static_cast<int64_t>(bytes);
  }
}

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

// A stream unread for this long may have lost audio in the server's
// buffer, which holds kMaxBacklog; audio found missing within kLateBlame
// after it is taken for that loss.
constexpr auto kReadLate = std::chrono::milliseconds(kMaxBacklog / PA_USEC_PER_MSEC * 4 / 5);
constexpr auto kLateBlame = std::chrono::seconds(30);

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
  size_t whole = pa_usec_to_bytes(static_cast<pa_usec_t>(usec), spec) / frame * frame;
  // Found within a part of a cycle; where the server hands on whole
  // cycles, what it lost is whole cycles too.
  if (st.indexStep >= pa_usec_to_bytes(5 * PA_USEC_PER_MSEC, spec) && st.indexStep % frame == 0)
    whole = std::max<size_t>(1, (whole + st.indexStep / 2) / st.indexStep) * st.indexStep;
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
// the source runs: a suspended one owes the stream nothing.
void WatchWriteIndex(Stream& st, const pa_timing_info& timing) {
  if (!st.running || timing.write_index_corrupt || !timing.playing) {
    st.missing.Reset();
    return;
  }
  const pa_sample_spec* spec = pa_stream_get_sample_spec(st.pa);
  if (!spec || timing.write_index < 0) return;
  st.indexStep = std::gcd(st.indexStep, static_cast<uint64_t>(timing.write_index));
  // The server's moment of answer is a wall-clock time, which may be set
  // while a stream runs: taken onto the monotonic clock, it is not.
  timeval wall;
  pa_gettimeofday(&wall);
  const int64_t wallAhead = static_cast<int64_t>(pa_timeval_load(&wall)) - static_cast<int64_t>(pa_rtclock_now());
  const int64_t answered = static_cast<int64_t>(pa_timeval_load(&timing.timestamp)) - wallAhead;
  const int64_t lost = st.missing.Sample(answered, static_cast<int64_t>(pa_bytes_to_usec(timing.write_index, spec)));
  if (lost > 0) NoteMissingTime(st, lost);
}

// The server answered on the stream: whether it wrote into it since its
// last answer.
void NoteServerAnswer(Stream& st, const pa_timing_info* timing) {
  if (!timing) return;
  st.answeredAt = std::chrono::steady_clock::now();
  if (timing->write_index_corrupt || timing->write_index == st.serverWritten) return;
  st.serverWritten = timing->write_index;
  st.indexMovedAt = st.answeredAt;
}

// A server whose buffer for a client that did not read in time overflowed
// skips the audio it could not keep and sends on from there without a hole
// in the stream: only the read index it reports tells. The gap between that
// index and what this stream took out grows by what was skipped; silence
// the length of it goes on after what the stream holds, so that the stream
// keeps real time (off by at most what it held, about a fragment). That
// loss is this process's own: it read too late.
void OnTimingUpdate(pa_stream* s, void* user) {
  auto* st = static_cast<Stream*>(user);
  const pa_timing_info* timing = pa_stream_get_timing_info(s);
  NoteServerAnswer(*st, timing);
  if (!timing) return;
  WatchWriteIndex(*st, *timing);
  if (timing->read_index_corrupt) return;
  const int64_t gap = timing->read_index - st->consumed;
  if (!st->skipBaseKnown || !st->running) {
    st->skipBase = gap;
    st->skipBaseKnown = true;
    return;
  }
  if (gap <= st->skipBase) return;
  const pa_sample_spec* spec = pa_stream_get_sample_spec(s);
  const size_t frame = spec ? pa_frame_size(spec) : 0;
  const size_t skipped = static_cast<size_t>(gap - st->skipBase);
  st->skipBase = gap;
  if (frame == 0) return;
  const size_t whole = skipped / frame * frame;
  const pa_usec_t usec = pa_bytes_to_usec(whole, spec);
  unsigned n = 0;
  if (g_unreadLoss.Add(usec, n))
    HostLog(
        "%.1f ms of \"%s\" were lost here: the stream was not read before the server's buffer for it filled, and "
        "the server dropped them (%u such losses so far): silence stands in for them",
        usec / 1000.0, st->deviceName.c_str(), n);
  if (!st->finished) st->blocks.AppendSilence(whole);
}

// The server's indexes, asked for about once a second (the answer comes to
// OnTimingUpdate), at a moment drawn at random: audio the server skipped
// or lost shows within seconds, at the cost of one small request and one
// wake-up a second.
void ArmIndexTimer(Stream& st) {
  static thread_local std::minstd_rand draw(std::random_device{}());
  const pa_usec_t delay = 600 * PA_USEC_PER_MSEC + draw() % (800 * PA_USEC_PER_MSEC);
  if (st.indexTimer) pa_context_rttime_restart(st.connection->Context(), st.indexTimer, pa_rtclock_now() + delay);
}

void OnIndexTimer(pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
  auto* st = static_cast<Stream*>(user);
  if (!st->running || st->finished || pa_stream_get_state(st->pa) != PA_STREAM_READY) return;
  if (pa_operation* op = pa_stream_update_timing_info(st->pa, nullptr, nullptr)) pa_operation_unref(op);
  ArmIndexTimer(*st);
}

// The server says it had to drop audio of the stream: the length, if any,
// shows in the read index (OnTimingUpdate), which is asked for at once.
void OnOverflow(pa_stream* s, void* user) {
  auto* st = static_cast<Stream*>(user);
  HostLog("the server reports an overflow of \"%s\" (%s)", st->deviceName.c_str(), st->source.c_str());
  if (pa_operation* op = pa_stream_update_timing_info(s, nullptr, nullptr)) pa_operation_unref(op);
}

// A suspended source hands the stream nothing while the clock runs on:
// the write index is watched afresh once it runs again.
void OnSuspended(pa_stream*, void* user) {
  auto* st = static_cast<Stream*>(user);
  st->missing.Reset();
}

}  // namespace

ServerLoss AudioLostByServer() { return g_serverLoss.Read(); }

ServerLoss AudioLostUnread() { return g_unreadLoss.Read(); }

namespace {

// A round listener of the loop, run with its lock held; at the `last`
// round, every whole block held goes. Peek answers an empty stream with no
// bytes, so no size query is made per chunk (each libpulse call costs a
// system call of its own).
void HandOnFragments(void* user, bool last) {
  auto* st = static_cast<Stream*>(user);
  if (!st->running || st->finished) return;
  const auto now = std::chrono::steady_clock::now();
  if (st->lastRound != std::chrono::steady_clock::time_point{} && now - st->lastRound >= kReadLate)
    st->lastReadLate = now;
  st->lastRound = now;
  const size_t readable = pa_stream_readable_size(st->pa);
  if (readable == static_cast<size_t>(-1)) return;
  const size_t held = readable + st->blocks.BufferedBytes();
  // One fragment a round, and the rest kept: a stream whose server sends
  // in chunks that do not fall in with the loop's beat then holds between
  // one and two fragments at each beat, and still hands on one at a time.
  // Only a stream further behind (the loop was held up) catches up, by all
  // but one of its fragments.
  const size_t fragments = held / st->batchBytes;
  const size_t due = fragments > 1 ? fragments - 1 : fragments;
  size_t budget = (st->ending || last ? held : due * st->batchBytes) / st->blocks.BlockBytes();
  if (budget == 0) return;
  DeliveryBatch batch;
  tl_inCallback = true;
  auto deliver = [st](const short* block) {
    if (st->callback(block, st->frames, st->userData) == Continue) return true;
    st->finished = true;
    return false;
  };
  bool more = st->blocks.DrainAtMost(budget, deliver);
  while (more && budget > 0) {
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(st->pa, &data, &bytes) < 0 || bytes == 0) break;
    if (data) {
      more = st->blocks.FeedAtMost(data, bytes, budget, deliver);
    } else {
      // A hole in the server's buffer: audio it lost. Silence keeps the
      // stream's time; the loss is counted and said.
      NoteServerHole(*st, bytes);
      more = st->blocks.FeedSilenceAtMost(bytes, budget, deliver);
    }
    pa_stream_drop(st->pa);
    st->consumed += static_cast<int64_t>(bytes);
  }
  tl_inCallback = false;
  if (st->finished) st->blocks.Clear();
}

// Ends a stream's HandOnStreamAtOnce; with the loop locked.
void EndEnding(Stream* st) {
  if (!st->ending) return;
  st->ending = false;
  st->connection->Loop()->ReleaseEager();
}

int Refuse(int result, const DeviceInfo& device, const char* why) {
  HostLog("cannot open \"%s\" (%s): %s", device.name.c_str(), device.id.c_str(), why);
  return result;
}

Stream* FindLocked(HostState& host, Stream* stream) { return host.streams.count(stream) ? stream : nullptr; }

}  // namespace

bool InStreamCallback() { return tl_inCallback; }

void DestroyStreamLocked(HostState& host, Stream* stream) {
  {
    PulseConnection::Lock lock(*stream->connection);
    stream->running = false;
    EndEnding(stream);
    stream->connection->Loop()->RemoveRoundListener(HandOnFragments, stream);
    if (stream->indexTimer) stream->connection->Loop()->Api()->time_free(stream->indexTimer);
    if (stream->pa) {
      pa_stream_set_read_callback(stream->pa, nullptr, nullptr);
      pa_stream_set_state_callback(stream->pa, nullptr, nullptr);
      pa_stream_set_latency_update_callback(stream->pa, nullptr, nullptr);
      pa_stream_set_overflow_callback(stream->pa, nullptr, nullptr);
      pa_stream_set_suspended_callback(stream->pa, nullptr, nullptr);
      if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream->pa))) pa_stream_disconnect(stream->pa);
      pa_stream_unref(stream->pa);
    }
  }
  host.streams.erase(stream);
  delete stream;
}

int OpenInputStream(Stream** stream, const DeviceInfo& device, int channelCount, double sampleRate,
                    unsigned long framesPerBuffer, StreamCallback callback, void* userData) {
  if (InStreamCallback()) return CalledFromCallback;
  if (!stream) return BadStreamPtr;
  *stream = nullptr;
  HostState& host = Host();
  std::lock_guard<std::mutex> guard(host.mutex);
  if (host.initCount == 0) return NotInitialized;
  if (!callback) return NullCallback;
  if (device.id.empty()) return Refuse(InvalidDevice, device, "no endpoint id");
  if (channelCount < 1 || channelCount > device.maxInputChannels || channelCount > static_cast<int>(PA_CHANNELS_MAX))
    return Refuse(InvalidChannelCount, device, "the device has no such channel count");
  if (!(sampleRate >= 1.0 && sampleRate <= PA_RATE_MAX))
    return Refuse(InvalidSampleRate, device, "invalid sample rate");

  PulseConnection& connection = *host.connection;
  std::string source = device.id;
  if (device.loopback && !QueryMonitorSource(connection, device.id, source))
    return Refuse(DeviceUnavailable, device, "the render endpoint is gone");

  pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(sampleRate), static_cast<uint8_t>(channelCount)};
  // The source's own map where the counts agree, so the server hands the
  // channels on as they are rather than remixed into another map; which
  // map the stream really got is read back once it is ready.
  pa_channel_map map;
  if (!QuerySourceChannelMap(connection, source, map) || map.channels != spec.channels)
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
  unsigned long frames = framesPerBuffer ? framesPerBuffer : spec.rate / 100;
  if (frames == 0) frames = 1;

  auto* st = new Stream(channelCount, frames);
  st->connection = host.connection;
  st->deviceName = device.name;
  st->source = source;
  st->callback = callback;
  st->userData = userData;
  st->batchBytes = pa_usec_to_bytes(kFragment, &spec);

  PulseConnection::Lock lock(connection);
  st->pa = pa_stream_new(connection.Context(), "capture", &spec, &map);
  if (!st->pa) {
    delete st;
    return Refuse(DeviceUnavailable, device, connection.LastError().c_str());
  }
  pa_stream_set_state_callback(st->pa, OnStreamState, st);
  pa_stream_set_read_callback(st->pa, OnReadable, st);
  pa_stream_set_latency_update_callback(st->pa, OnTimingUpdate, st);
  pa_stream_set_overflow_callback(st->pa, OnOverflow, st);
  pa_stream_set_suspended_callback(st->pa, OnSuspended, st);
  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(pa_usec_to_bytes(kMaxBacklog, &spec));
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragment, &spec));
  // DONT_MOVE: a stream records the device it was opened on, or nothing.
  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
  if (pa_stream_connect_record(st->pa, source.c_str(), &attr, flags) == 0) {
    while (pa_stream_get_state(st->pa) == PA_STREAM_CREATING) connection.Loop()->Wait();
  }
  if (pa_stream_get_state(st->pa) != PA_STREAM_READY) {
    std::string why = connection.LastError();
    pa_stream_set_state_callback(st->pa, nullptr, nullptr);
    pa_stream_set_read_callback(st->pa, nullptr, nullptr);
    pa_stream_set_latency_update_callback(st->pa, nullptr, nullptr);
    pa_stream_set_overflow_callback(st->pa, nullptr, nullptr);
    pa_stream_set_suspended_callback(st->pa, nullptr, nullptr);
    pa_stream_unref(st->pa);
    delete st;
    return Refuse(DeviceUnavailable, device, why.c_str());
  }
  const pa_channel_map* got = pa_stream_get_channel_map(st->pa);
  st->map = got && got->channels == spec.channels ? *got : map;
  connection.Loop()->AddRoundListener(HandOnFragments, st);
  // Disabled until the stream starts.
  st->indexTimer = pa_context_rttime_new(connection.Context(), PA_USEC_INVALID, OnIndexTimer, st);
  host.streams.insert(st);
  *stream = st;
  return NoError;
}

// Calls on an open stream: refused from inside a stream callback (its main
// loop lock is held there), and for a stream this host does not know; `use`
// runs with the host's lock held.
template <typename Use>
int WithStream(Stream* stream, Use&& use) {
  if (InStreamCallback()) return CalledFromCallback;
  HostState& host = Host();
  std::lock_guard<std::mutex> guard(host.mutex);
  Stream* st = FindLocked(host, stream);
  if (!st) return BadStreamPtr;
  return use(host, st);
}

int StartStream(Stream* stream) {
  return WithStream(stream, [](HostState&, Stream* st) -> int {
    PulseConnection::Lock lock(*st->connection);
    if (st->running) return StreamNotStopped;
    if (pa_stream_get_state(st->pa) != PA_STREAM_READY) {
      HostLog("cannot start the stream on \"%s\" (%s): the device is gone", st->deviceName.c_str(), st->source.c_str());
      return DeviceUnavailable;
    }
    st->blocks.Clear();
    st->finished = false;
    st->running = true;
    st->skipBaseKnown = false;  // the indexes are taken afresh once running
    st->startedAt = st->indexMovedAt = std::chrono::steady_clock::now();
    st->answeredAt = st->deliveryAsked = {};
    st->missing.Reset();
    st->indexStep = 0;
    st->lastRound = st->lastReadLate = {};
    ArmIndexTimer(*st);
    st->connection->Wait(pa_stream_cork(st->pa, 0, nullptr, nullptr));
    return NoError;
  });
}

int StopStream(Stream* stream) {
  return WithStream(stream, [](HostState&, Stream* st) -> int {
    // Callbacks run with the main loop locked: once this lock is held, none
    // is running, and with `running` cleared none delivers again.
    PulseConnection::Lock lock(*st->connection);
    if (!st->running) return NoError;
    st->running = false;
    EndEnding(st);
    if (st->indexTimer) pa_context_rttime_restart(st->connection->Context(), st->indexTimer, PA_USEC_INVALID);
    if (pa_stream_get_state(st->pa) == PA_STREAM_READY) {
      st->connection->Wait(pa_stream_cork(st->pa, 1, nullptr, nullptr));
      st->connection->Wait(pa_stream_flush(st->pa, nullptr, nullptr));
    }
    st->blocks.Clear();
    return NoError;
  });
}

int CloseStream(Stream* stream) {
  return WithStream(stream, [](HostState& host, Stream* st) -> int {
    DestroyStreamLocked(host, st);
    return NoError;
  });
}

int SetStreamFragment(Stream* stream, int fragmentMs) {
  return WithStream(stream, [fragmentMs](HostState&, Stream* st) -> int {
    const int ms = std::clamp(fragmentMs, 1, kMaxFragmentMs);
    PulseConnection::Lock lock(*st->connection);
    const pa_sample_spec* spec = pa_stream_get_sample_spec(st->pa);
    if (!spec || pa_stream_get_state(st->pa) != PA_STREAM_READY) return DeviceUnavailable;
    const pa_usec_t fragment = static_cast<pa_usec_t>(ms) * PA_USEC_PER_MSEC;
    st->batchBytes = pa_usec_to_bytes(fragment, spec);
    // The server is asked to send as rarely; nobody waits for its answer
    // (the stream keeps what it gets until a fragment is there either way).
    pa_buffer_attr attr = *pa_stream_get_buffer_attr(st->pa);
    attr.fragsize = static_cast<uint32_t>(st->batchBytes);
    if (pa_operation* op = pa_stream_set_buffer_attr(st->pa, &attr, nullptr, nullptr)) pa_operation_unref(op);
    return NoError;
  });
}

int SetStreamBatch(Stream* stream, int batchMs) {
  return WithStream(stream, [batchMs](HostState&, Stream* st) -> int {
    const int ms = std::clamp(batchMs, 1, kMaxFragmentMs);
    PulseConnection::Lock lock(*st->connection);
    const pa_sample_spec* spec = pa_stream_get_sample_spec(st->pa);
    if (!spec || pa_stream_get_state(st->pa) != PA_STREAM_READY) return DeviceUnavailable;
    st->batchBytes = pa_usec_to_bytes(static_cast<pa_usec_t>(ms) * PA_USEC_PER_MSEC, spec);
    return NoError;
  });
}

int HandOnStreamAtOnce(Stream* stream) {
  return WithStream(stream, [](HostState&, Stream* st) -> int {
    PulseConnection::Lock lock(*st->connection);
    if (!st->running || st->ending) return NoError;
    st->ending = true;
    st->connection->Loop()->HoldEager();
    return NoError;
  });
}

int IsStreamActive(Stream* stream) {
  return WithStream(stream, [](HostState&, Stream* st) -> int {
    PulseConnection::Lock lock(*st->connection);
    return st->running && !st->finished && pa_stream_get_state(st->pa) == PA_STREAM_READY ? 1 : 0;
  });
}

int QueryStreamDelivery(Stream* stream, StreamDelivery* delivery) {
  if (!delivery) return BadStreamPtr;
  return WithStream(stream, [delivery](HostState&, Stream* st) -> int {
    using Clock = std::chrono::steady_clock;
    using State = StreamDelivery::State;
    auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    PulseConnection::Lock lock(*st->connection);
    const Clock::time_point now = Clock::now();
    StreamDelivery d;
    const bool ready = pa_stream_get_state(st->pa) == PA_STREAM_READY;
    if (!st->running || st->finished || !ready) d.state = State::kEnded;
    else if (pa_stream_is_suspended(st->pa) == 1) d.state = State::kSuspended;
    else d.state = State::kRunning;
    if (d.state != State::kEnded) {
      const size_t readable = pa_stream_readable_size(st->pa);
      const size_t held = (readable == static_cast<size_t>(-1) ? 0 : readable) + st->blocks.BufferedBytes();
      d.holdsBlocks = held >= st->blocks.BlockBytes();
      // Asked again once answered, or once a question went unanswered for
      // a second (a server held up answers them all in turn).
      if (st->answeredAt >= st->deliveryAsked || now - st->deliveryAsked >= std::chrono::seconds(1)) {
        st->deliveryAsked = now;
        if (pa_operation* op = pa_stream_update_timing_info(st->pa, nullptr, nullptr)) pa_operation_unref(op);
      }
    }
    if (st->answeredAt != Clock::time_point{} && st->answeredAt >= st->startedAt) {
      d.sinceAnswerMs = ms(now - st->answeredAt);
      d.indexStillMs = std::max<int64_t>(0, ms(st->answeredAt - st->indexMovedAt));
      d.written = st->indexMovedAt > st->startedAt;
    }
    *delivery = d;
    return NoError;
  });
}

int GetStreamChannelMap(Stream* stream, pa_channel_map* map) {
  return WithStream(stream, [map](HostState&, Stream* st) -> int {
    *map = st->map;
    return NoError;
  });
}

}  // namespace capture_host
