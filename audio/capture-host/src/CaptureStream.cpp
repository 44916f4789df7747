#include "capture-host/CaptureHost.h"
#include "capture-host/DeliveryBatch.h"

#include <pulse/rtclock.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "HostLog.h"
#include "HostState.h"
#include "ServerQueries.h"
#include "Stream.h"
#include "StreamAnswers.h"
#include "StreamLosses.h"

namespace capture_host {

namespace {

thread_local bool tl_inCallback = false;

// 100 ms fragments, asked for with PA_STREAM_ADJUST_LATENCY and kept to on
// our side (OnReadable): blocks go on ten at a time, ten times a second.
// With 20 ms fragments the wake-ups along the path cost about as much
// processor time again as all the rest of a recording (measured with
// recorder_bench at 20, 50 and 100 ms). The capture worker waits 2.5 s
// before it stands in with silence.
constexpr pa_usec_t kFragment = kFragmentMs * PA_USEC_PER_MSEC;
// A capture endpoint's own source (not a sink's monitor) is asked for
// fragments of 20 ms, handed on in the same 100-ms batches: a PipeWire
// server times such a stream by what it has sent, a fragment at a time,
// and the moment it answers, so its answers place the audio late by up to
// a fragment. At 100 ms they scattered over 90 ms and steps between them
// read as audio the server never handed on; at 20 ms over about 11. A
// monitor's answers there, and every answer of a PulseAudio daemon, are
// exact to a millisecond at 100 ms.
constexpr pa_usec_t kSourceFragment = 20 * PA_USEC_PER_MSEC;

void OnStreamState(pa_stream* s, void* user) {
  auto* st = static_cast<Stream*>(user);
  pa_stream_state_t state = pa_stream_get_state(s);
  if (state == PA_STREAM_FAILED && st->running)
    HostLog("the stream on \"%s\" (%s) ended: %s", st->deviceName.c_str(), st->source.c_str(),
            pa_strerror(pa_context_errno(pa_stream_get_context(s))));
  st->connection->Loop()->Signal();
}

void TakeFromLibrary(Stream& st);
void HandOnTaken(Stream& st);

// The server sends audio as its source produces it (a monitor every few
// milliseconds, whatever the fragment size asked for): it waits in the
// stream, and at the end of each round of the loop (HandOnFragments) the
// whole fragments there are cut into blocks that go out as one delivery
// batch, so the threads downstream wake once per fragment, not per chunk.
// What is short of a fragment stays for the next round: a round that found
// more than a fragment hands on one, not all it found, so a source that
// sends in long chunks still reaches its listeners a fragment at a time.
// The audio leaves the library's queue for the stream's own as it comes:
// the library drops its queue with a stream the server ends (its device
// went), and what had come would go with it. Audio of a stream that
// delivers nothing is dropped as it comes.
void OnReadable(pa_stream* s, size_t, void* user) {
  auto* st = static_cast<Stream*>(user);
  if (st->running && !st->finished) {
    TakeFromLibrary(*st);
    return;
  }
  for (;;) {
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) break;
    pa_stream_drop(s);
    st->consumed += static_cast<int64_t>(bytes);
  }
}

// The server's indexes, asked for at a moment drawn at random between
// 0.6 and 1.4 s after the last (the answer comes to OnTimingUpdate): audio
// the server skipped or lost shows within seconds, and the server vouches
// for the time up to each question it answers (a quiet source's silence
// stands for no more). Measured, the watch costs this process about four
// wake-ups a second per source on PulseAudio and two on PipeWire (the
// timer, the answer, and what it stirs), and the server one small request.
// A stream that hands on in the longest runs only keeps a history nobody
// waits on (the system sound kept for the next recording): it is asked
// kIdleIndexPace times as rarely, and at once when a recording shortens its
// runs again (SetStreamBatch).
constexpr int kIdleIndexPace = 4;

int IndexPace(const Stream& st) { return st.RunsIdle() ? kIdleIndexPace : 1; }

void ArmIndexTimer(Stream& st) {
  static thread_local std::minstd_rand draw(std::random_device{}());
  const pa_usec_t delay = (600 * PA_USEC_PER_MSEC + draw() % (800 * PA_USEC_PER_MSEC)) * IndexPace(st);
  if (st.indexTimer) pa_context_rttime_restart(st.connection->Context(), st.indexTimer, pa_rtclock_now() + delay);
}

void OnIndexTimer(pa_mainloop_api*, pa_time_event*, const timeval*, void* user) {
  auto* st = static_cast<Stream*>(user);
  if (!st->running || st->finished || pa_stream_get_state(st->pa) != PA_STREAM_READY) return;
  AskTiming(*st);
  ArmIndexTimer(*st);
}

// The server says it had to drop audio of the stream: the length, if any,
// shows in the read index (OnTimingUpdate), which is asked for at once.
void OnOverflow(pa_stream*, void* user) {
  auto* st = static_cast<Stream*>(user);
  HostLog("the server reports an overflow of \"%s\" (%s)", st->deviceName.c_str(), st->source.c_str());
  AskTiming(*st);
}

// A suspended source hands the stream nothing while the clock runs on:
// the write index is watched afresh once it runs again.
void OnSuspended(pa_stream*, void* user) {
  auto* st = static_cast<Stream*>(user);
  st->missing.Reset();
}

// A round listener of the loop, run with its lock held; at the `last`
// round, every whole block held goes. Peek answers an empty stream with no
// bytes, so no size query is made per chunk (each libpulse call costs a
// system call of its own).
void HandOnFragments(void* user, bool last) {
  auto* st = static_cast<Stream*>(user);
  if (!st->running || st->finished) return;
  NoteReadRound(*st);
  const size_t readable = pa_stream_readable_size(st->pa);
  if (readable == static_cast<size_t>(-1)) {
    // Ended under the stream (its device went, the server killed it):
    // the audio it had taken from the server is still the recording's.
    if (pa_stream_get_state(st->pa) == PA_STREAM_FAILED && st->timeline.Known()) HandOnTaken(*st);
    return;
  }
  // Every frame the stream holds has reached this process by now: the
  // server's answers are held to that (ServerTimeline).
  const size_t frameBytes = st->blocks.BlockBytes() / st->frames;
  if (frameBytes > 0)
    st->timeline.Received(st->handedFrames + static_cast<int64_t>((st->blocks.BufferedBytes() + readable) / frameBytes),
                          SteadyNowNs());
  // A stream that ends (a stop waits on it) goes on by what is known.
  if (!st->timeline.Placeable() && !(st->ending && st->timeline.Known()) && !last) {
    // Each block is handed on with the moment it was captured, which only
    // the server can tell: its audio waits in the stream until the server
    // answered a question asked once it had written some (a new stream's
    // first audio can be from well after it connected), or a few asked
    // rounds apart where one answer may stand anywhere in a cycle. At a
    // stop too: a stop waits while the stream holds audio, and audio handed
    // on untimed would stand where the stream opened, though the server may
    // have captured it after the stop's key.
    if (readable + st->blocks.BufferedBytes() > 0 && st->rounds.WaitingNs(SteadyNowNs()) == 0) AskTiming(*st);
    return;
  }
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
    const int64_t at = st->timeline.MomentOf(st->handedFrames);
    st->handedFrames += static_cast<int64_t>(st->frames);
    if (st->callback(block, st->frames, at, st->userData) == Continue) return true;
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

void TakeFromLibrary(Stream& st) {
  for (;;) {
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(st.pa, &data, &bytes) < 0 || bytes == 0) break;
    if (data) {
      st.blocks.Append(data, bytes);
    } else {
      // A hole in the server's buffer: audio it lost. Silence keeps the
      // stream's time; the loss is counted and said.
      NoteServerHole(st, bytes);
      st.blocks.AppendSilence(bytes);
    }
    pa_stream_drop(st.pa);
    st.consumed += static_cast<int64_t>(bytes);
  }
}

void HandOnTaken(Stream& st) {
  size_t budget = st.blocks.BufferedBytes() / st.blocks.BlockBytes();
  if (budget == 0) return;
  DeliveryBatch batch;
  tl_inCallback = true;
  st.blocks.DrainAtMost(budget, [&st](const short* block) {
    const int64_t at = st.timeline.MomentOf(st.handedFrames);
    st.handedFrames += static_cast<int64_t>(st.frames);
    return st.callback(block, st.frames, at, st.userData) == Continue;
  });
  tl_inCallback = false;
  st.blocks.Clear();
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

// The loop gathers the server's messages for a fragment's time, or while
// every running stream on its connection hands on in the longest runs (the
// kept system sound alone), for the shortest of those: looking at the
// connection ten times a second then costs the process most of its
// wake-ups for nothing. The server still sends as it did, so what the
// streams hand on and when the server placed it stay the same. With the
// host's lock held.
void FitLoopToRuns(HostState& host, PulseConnection& connection) {
  int beat = 0;
  for (Stream* st : host.streams) {
    if (st->connection.get() != &connection || !st->running) continue;
    const int run = st->RunsIdle() ? st->runMs : kFragmentMs;
    beat = beat == 0 ? run : std::min(beat, run);
  }
  connection.Loop()->SetGatherMs(beat == 0 ? kFragmentMs : beat);
}

// The stream hands on `ms` at a time from now on; with the host's lock and
// the loop's held.
void SetRun(HostState& host, Stream& st, int ms) {
  const bool wasIdle = st.RunsIdle();
  st.runMs = ms;
  if (wasIdle && !st.RunsIdle() && st.running && !st.finished) {
    // A recording took the stream over: the server is asked at once and at
    // the usual pace again, so that what it vouches for is fresh.
    AskTiming(st);
    ArmIndexTimer(st);
  }
  FitLoopToRuns(host, *st.connection);
}

// A running stream's server is asked about its indexes at most 1.4 s apart
// (ArmIndexTimer): one that has not answered for this long may be silent.
constexpr auto kQuietSuspectAfter = std::chrono::seconds(2);

// A stream whose creation the server did not answer in time: once it
// answers, the stream is ended, so that it records for nobody.
void EndOnceAnswered(pa_stream* s, void*) {
  const pa_stream_state_t state = pa_stream_get_state(s);
  if (state == PA_STREAM_UNCONNECTED || state == PA_STREAM_CREATING) return;
  pa_stream_set_state_callback(s, nullptr, nullptr);
  if (state == PA_STREAM_READY) pa_stream_disconnect(s);
  pa_stream_unref(s);
}

}  // namespace

bool InStreamCallback() { return tl_inCallback; }

void DestroyStreamLocked(HostState& host, Stream* stream) {
  {
    PulseConnection::Lock lock(*stream->connection);
    if (stream->running) {
      // Asked about its indexes every second or so while it runs, a server
      // that has said nothing of the stream for longer may have stopped
      // answering: the next open waits for its word no longer than a
      // server is waited for, counted from when it was last heard from.
      const auto answered =
          std::chrono::steady_clock::time_point(std::chrono::nanoseconds(stream->rounds.AnsweredAtNs()));
      const auto heard = std::max(answered, stream->startedAt);
      if (std::chrono::steady_clock::now() - heard >= kQuietSuspectAfter * IndexPace(*stream))
        stream->connection->SuspectSilence(heard);
    }
    stream->running = false;
    EndEnding(stream);
    StopAwaitingAnswer(*stream);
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
  FitLoopToRuns(host, *stream->connection);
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
  const char* const kSilent = "the PulseAudio server does not answer";
  if (connection.Silent()) return Refuse(HostUnavailable, device, kSilent);
  std::string source = device.id;
  if (device.loopback && !QueryMonitorSource(connection, device.id, source))
    return connection.Silent() ? Refuse(HostUnavailable, device, kSilent)
                               : Refuse(DeviceUnavailable, device, "the render endpoint is gone");

  pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(sampleRate), static_cast<uint8_t>(channelCount)};
  // The source's own map where the counts agree, so the server hands the
  // channels on as they are rather than remixed into another map; which
  // map the stream really got is read back once it is ready.
  pa_channel_map map;
  if (!QuerySourceChannelMap(connection, source, map) || map.channels != spec.channels)
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
  if (connection.Silent()) return Refuse(HostUnavailable, device, kSilent);
  unsigned long frames = framesPerBuffer ? framesPerBuffer : spec.rate / 100;
  if (frames == 0) frames = 1;

  auto* st = new Stream(channelCount, frames);
  st->connection = host.connection;
  st->deviceName = device.name;
  st->source = source;
  st->monitor = device.loopback;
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
  attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(st->monitor ? kFragment : kSourceFragment, &spec));
  // DONT_MOVE: a stream records the device it was opened on, or nothing.
  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
  if (pa_stream_connect_record(st->pa, source.c_str(), &attr, flags) == 0)
    connection.WaitFor([st] { return pa_stream_get_state(st->pa) != PA_STREAM_CREATING; });
  if (pa_stream_get_state(st->pa) != PA_STREAM_READY) {
    const bool unanswered = pa_stream_get_state(st->pa) == PA_STREAM_CREATING;
    std::string why = unanswered ? kSilent : connection.LastError();
    pa_stream_set_state_callback(st->pa, nullptr, nullptr);
    pa_stream_set_read_callback(st->pa, nullptr, nullptr);
    pa_stream_set_latency_update_callback(st->pa, nullptr, nullptr);
    pa_stream_set_overflow_callback(st->pa, nullptr, nullptr);
    pa_stream_set_suspended_callback(st->pa, nullptr, nullptr);
    // Not yet made, it cannot be disconnected: it is ended once it is.
    if (unanswered) pa_stream_set_state_callback(st->pa, EndOnceAnswered, nullptr);
    else pa_stream_unref(st->pa);
    delete st;
    return Refuse(unanswered ? HostUnavailable : DeviceUnavailable, device, why.c_str());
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
  return WithStream(stream, [](HostState& host, Stream* st) -> int {
    PulseConnection::Lock lock(*st->connection);
    if (st->running) return StreamNotStopped;
    if (pa_stream_get_state(st->pa) != PA_STREAM_READY) {
      HostLog("cannot start the stream on \"%s\" (%s): the device is gone", st->deviceName.c_str(), st->source.c_str());
      return DeviceUnavailable;
    }
    st->blocks.Clear();
    st->handedFrames = 0;
    st->latestAnswerSaidNs = 0;
    st->timeline.Start(static_cast<int>(pa_stream_get_sample_spec(st->pa)->rate));
    st->finished = false;
    st->running = true;
    st->skipBaseKnown = false;  // the indexes are taken afresh once running
    st->startedAt = std::chrono::steady_clock::now();
    StartAnswers(*st);
    st->missing.Reset();
    st->indexStep = 0;
    st->lastRound = st->lastReadLate = {};
    ArmIndexTimer(*st);
    FitLoopToRuns(host, *st->connection);
    st->connection->Wait(pa_stream_cork(st->pa, 0, nullptr, nullptr));
    return NoError;
  });
}

int StopStream(Stream* stream) {
  return WithStream(stream, [](HostState& host, Stream* st) -> int {
    // Callbacks run with the main loop locked: once this lock is held, none
    // is running, and with `running` cleared none delivers again.
    PulseConnection::Lock lock(*st->connection);
    if (!st->running) return NoError;
    st->running = false;
    EndEnding(st);
    StopAwaitingAnswer(*st);
    FitLoopToRuns(host, *st->connection);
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
  return WithStream(stream, [fragmentMs](HostState& host, Stream* st) -> int {
    const int ms = std::clamp(fragmentMs, 1, kMaxFragmentMs);
    PulseConnection::Lock lock(*st->connection);
    const pa_sample_spec* spec = pa_stream_get_sample_spec(st->pa);
    if (!spec || pa_stream_get_state(st->pa) != PA_STREAM_READY) return DeviceUnavailable;
    const pa_usec_t fragment = static_cast<pa_usec_t>(ms) * PA_USEC_PER_MSEC;
    st->batchBytes = pa_usec_to_bytes(fragment, spec);
    SetRun(host, *st, ms);
    // The server writes in other steps from now on: its write index is
    // watched afresh.
    st->missing.Reset();
    // The server is asked to send as rarely; nobody waits for its answer
    // (the stream keeps what it gets until a fragment is there either way).
    pa_buffer_attr attr = *pa_stream_get_buffer_attr(st->pa);
    attr.fragsize = static_cast<uint32_t>(st->batchBytes);
    if (pa_operation* op = pa_stream_set_buffer_attr(st->pa, &attr, nullptr, nullptr)) pa_operation_unref(op);
    return NoError;
  });
}

int SetStreamBatch(Stream* stream, int batchMs) {
  return WithStream(stream, [batchMs](HostState& host, Stream* st) -> int {
    const int ms = std::clamp(batchMs, 1, kMaxFragmentMs);
    PulseConnection::Lock lock(*st->connection);
    const pa_sample_spec* spec = pa_stream_get_sample_spec(st->pa);
    if (!spec || pa_stream_get_state(st->pa) != PA_STREAM_READY) return DeviceUnavailable;
    st->batchBytes = pa_usec_to_bytes(static_cast<pa_usec_t>(ms) * PA_USEC_PER_MSEC, spec);
    SetRun(host, *st, ms);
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

int HandOnStreamInRuns(Stream* stream) {
  return WithStream(stream, [](HostState&, Stream* st) -> int {
    PulseConnection::Lock lock(*st->connection);
    EndEnding(st);
    return NoError;
  });
}

int IsStreamActive(Stream* stream) {
  return WithStream(stream, [](HostState&, Stream* st) -> int {
    PulseConnection::Lock lock(*st->connection);
    return st->running && !st->finished && pa_stream_get_state(st->pa) == PA_STREAM_READY ? 1 : 0;
  });
}

int GetStreamChannelMap(Stream* stream, pa_channel_map* map) {
  return WithStream(stream, [map](HostState&, Stream* st) -> int {
    *map = st->map;
    return NoError;
  });
}

}  // namespace capture_host
