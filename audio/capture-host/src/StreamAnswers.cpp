#include "StreamAnswers.h"

#include <pulse/timeval.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "HostState.h"
#include "StreamLosses.h"

namespace capture_host {

int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t SteadyAt(const timeval& wall) {
  timeval now;
  pa_gettimeofday(&now);
  const int64_t age = static_cast<int64_t>(pa_timeval_load(&now)) - static_cast<int64_t>(pa_timeval_load(&wall));
  return SteadyNowNs() / 1000 - age;
}

void AskTiming(Stream& st) {
  if (!st.rounds.CanAsk()) return;
  pa_operation* op = pa_stream_update_timing_info(st.pa, nullptr, nullptr);
  if (!op) return;
  pa_operation_unref(op);
  st.rounds.Ask(SteadyNowNs());
  // A stream in the longest runs has its loop look at the connection once a
  // run: its answer is read as it comes all the same, since how long it
  // took tells a working server from a held one (AnswerRounds). Other
  // streams' loops look once a fragment, as they always did.
  if (!st.eagerForAnswer && st.RunsIdle()) {
    st.eagerForAnswer = true;
    st.connection->Loop()->HoldEager();
  }
}

void StopAwaitingAnswer(Stream& st) {
  if (!st.eagerForAnswer) return;
  st.eagerForAnswer = false;
  st.connection->Loop()->ReleaseEager();
}

namespace {

// Answers this much or more late are ones a step in the file would show.
constexpr int64_t kLateAnswerSaidNs = 15000000;

// An answer that placed the stream after what had reached this process is
// said when it is later than any before on the stream, so that a long
// recording on a server that answers late says it a few times, not once a
// second.
void SayLateAnswer(Stream& st) {
  const int64_t late = st.timeline.LastLateNs();
  if (late <= st.latestAnswerSaidNs || late < kLateAnswerSaidNs) return;
  st.latestAnswerSaidNs = late;
  HostLog("the server placed \"%s\" (%s) %lld ms after its audio had reached this process: taken as captured by then",
          st.deviceName.c_str(), st.source.c_str(), static_cast<long long>(late / 1000000));
}

// Where the stream's next frame falls on the steady clock, by an answer:
// at the answer's moment the server had written up to its write index,
// and its source held what it reports as its latency besides (a sink's
// monitor hands on what its sink will play only after the sink's own
// latency, which the server reports too and which is taken off). The
// frame the stream reads next (the read index, which the library reports
// as this process has read it) was captured that much earlier than the
// newest. An answer held up with its server says when the server went on,
// not when its audio was captured: only a prompt one counts, unless none
// came yet.
void NoteServerMoment(Stream& st, const pa_timing_info& timing) {
  if (!st.running || timing.write_index_corrupt || timing.read_index_corrupt || timing.write_index <= 0) return;
  if (st.rounds.LastHeld() && st.timeline.Known()) return;
  const pa_sample_spec* spec = pa_stream_get_sample_spec(st.pa);
  if (!spec || st.blocks.BlockBytes() == 0) return;
  const int64_t frameBytes = static_cast<int64_t>(pa_frame_size(spec));
  const auto usec = [spec](int64_t bytes) {
    return bytes >= 0 ? static_cast<int64_t>(pa_bytes_to_usec(static_cast<uint64_t>(bytes), spec))
                      : -static_cast<int64_t>(pa_bytes_to_usec(static_cast<uint64_t>(-bytes), spec));
  };
  // Microseconds from the read index to the newest audio the source holds.
  const int64_t aheadUs = usec(timing.write_index - timing.read_index) + static_cast<int64_t>(timing.source_usec) -
                          static_cast<int64_t>(timing.sink_usec);
  const int64_t momentNs = (SteadyAt(timing.timestamp) - aheadUs) * 1000;
  const int64_t nextFrame = st.handedFrames + static_cast<int64_t>(st.blocks.BufferedBytes()) / frameBytes;
  // A monitor's audio is placed where the sink plays it, which may be after
  // it reached this process: it is never held to its arrival (held to it,
  // a kept system sound on a PipeWire server stepped 35 ms back and 24
  // forward again); only a source's own audio is. A PipeWire server says
  // nothing of a monitor's sink latency and stamps its answers when it
  // answers (ServerTimeline).
  if (timing.sink_usec > 0) st.sinkLatencyTold = true;
  const auto stamp =
      st.monitor && !st.sinkLatencyTold ? ServerTimeline::Stamp::kAnswered : ServerTimeline::Stamp::kCaptured;
  st.timeline.Note(nextFrame, momentNs, !st.monitor && timing.sink_usec == 0, stamp, SteadyNowNs());
  SayLateAnswer(st);
}

}  // namespace

void OnTimingUpdate(pa_stream* s, void* user) {
  auto* st = static_cast<Stream*>(user);
  const pa_timing_info* timing = pa_stream_get_timing_info(s);
  st->rounds.Answer(SteadyNowNs(), timing && !timing->write_index_corrupt ? timing->write_index : -1);
  if (st->rounds.WaitingNs(SteadyNowNs()) == 0) StopAwaitingAnswer(*st);
  if (timing) NoteIndexAnswer(*st, *timing, st->rounds.LastHeld(), st->rounds.LastTripNs());
  // After the losses: silence standing in for audio the server dropped
  // unread is among the frames held by then.
  if (timing) NoteServerMoment(*st, *timing);
}

void StartAnswers(Stream& st) {
  st.rounds.Start(SteadyNowNs());
  // Questions on their way keep the old facts; the new ones are this
  // start's.
  st.facts = std::make_shared<SourceFacts>();
}

namespace {

// A question about the source or its sink on its way: it holds the facts
// it fills, which may outlive the stream.
using FactsRef = std::shared_ptr<SourceFacts>;

// Every question on its way, by the context it was asked on, so that what
// it holds is freed when the context goes before its answer.
std::mutex g_questionsMutex;
std::multimap<pa_context*, FactsRef*> g_questions;

FactsRef* NewQuestion(pa_context* c, const FactsRef& facts) {
  auto* q = new FactsRef(facts);
  std::lock_guard<std::mutex> guard(g_questionsMutex);
  g_questions.emplace(c, q);
  return q;
}

void EndQuestion(pa_context* c, FactsRef* q) {
  {
    std::lock_guard<std::mutex> guard(g_questionsMutex);
    auto [from, to] = g_questions.equal_range(c);
    for (auto it = from; it != to; ++it) {
      if (it->second != q) continue;
      g_questions.erase(it);
      break;
    }
  }
  delete q;
}

// A source that filters another names it; followed this far at most.
constexpr int kMostFollowed = 4;

void EndRound(SourceFacts& f, bool answered) {
  if (answered) {
    f.known = true;
    f.suspended = f.round.suspended;
    f.monitor = f.round.monitor;
    f.latencyUs = f.round.latencyUs;
    f.fedBy = f.round.fedBy;
  }
  f.asking = false;
}

void OnSinkInputs(pa_context* c, const pa_sink_input_info* info, int eol, void* user) {
  auto* q = static_cast<FactsRef*>(user);
  SourceFacts& f = **q;
  if (eol == 0) {
    if (info && info->sink == f.round.sinkIndex && !info->corked) ++f.round.fedBy;
    return;
  }
  EndRound(f, eol > 0);
  EndQuestion(c, q);
}

void OnSinkFacts(pa_context* c, const pa_sink_info* info, int eol, void* user) {
  auto* q = static_cast<FactsRef*>(user);
  if (eol == 0) {
    if (info) (*q)->round.latencyUs += info->latency + info->configured_latency;
    return;
  }
  EndQuestion(c, q);
}

void OnSourceFacts(pa_context* c, const pa_source_info* info, int eol, void* user) {
  auto* q = static_cast<FactsRef*>(user);
  SourceFacts& f = **q;
  SourceFacts::Round& r = f.round;
  if (eol == 0) {
    if (!info) return;
    r.suspended = r.suspended || info->state == PA_SOURCE_SUSPENDED;
    r.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    r.sinkIndex = info->monitor_of_sink;
    r.latencyUs += info->latency + info->configured_latency;
    const char* master = info->proplist ? pa_proplist_gets(info->proplist, PA_PROP_DEVICE_MASTER_DEVICE) : nullptr;
    if (!r.monitor && master && *master && ++r.depth <= kMostFollowed) {
      // A source that filters another (a remapped microphone): what it
      // writes comes when the one it follows writes.
      auto* next = NewQuestion(c, *q);
      if (pa_operation* op = pa_context_get_source_info_by_name(c, master, OnSourceFacts, next)) {
        pa_operation_unref(op);
        r.followed = true;  // this answer's end hands the round on
      } else {
        EndQuestion(c, next);
      }
    }
    return;
  }
  if (r.followed) {
    // The source it follows answers on.
    r.followed = false;
    EndQuestion(c, q);
    return;
  }
  if (eol > 0 && r.monitor) {
    // The sink it follows, and who plays into it: asked now, answered in
    // turn.
    auto* sink = NewQuestion(c, *q);
    if (pa_operation* op = pa_context_get_sink_info_by_index(c, r.sinkIndex, OnSinkFacts, sink)) pa_operation_unref(op);
    else EndQuestion(c, sink);
    auto* inputs = NewQuestion(c, *q);
    if (pa_operation* op = pa_context_get_sink_input_info_list(c, OnSinkInputs, inputs)) {
      pa_operation_unref(op);
      EndQuestion(c, q);
      return;
    }
    EndQuestion(c, inputs);
  }
  EndRound(f, eol > 0);
  EndQuestion(c, q);
}

void AskAboutSource(Stream& st) {
  if (st.facts->asking) return;
  st.facts->round = SourceFacts::Round();
  pa_context* c = st.connection->Context();
  auto* q = NewQuestion(c, st.facts);
  pa_operation* op = pa_context_get_source_info_by_name(c, st.source.c_str(), OnSourceFacts, q);
  if (!op) {
    EndQuestion(c, q);
    return;
  }
  pa_operation_unref(op);
  st.facts->asking = true;
}

}  // namespace

int QueryStreamDelivery(Stream* stream, StreamDelivery* delivery, bool ask) {
  if (!delivery) return BadStreamPtr;
  if (InStreamCallback()) return CalledFromCallback;
  HostState& host = Host();
  std::lock_guard<std::mutex> guard(host.mutex);
  Stream* st = host.streams.count(stream) ? stream : nullptr;
  if (!st) return BadStreamPtr;
  using State = StreamDelivery::State;
  PulseConnection::Lock lock(*st->connection);
  const int64_t now = SteadyNowNs();
  constexpr int64_t kNsPerMs = 1000000;
  StreamDelivery d;
  const bool ready = pa_stream_get_state(st->pa) == PA_STREAM_READY;
  if (!st->running || st->finished || !ready) d.state = State::kEnded;
  else if (pa_stream_is_suspended(st->pa) == 1) d.state = State::kSuspended;
  else d.state = State::kRunning;
  if (d.state != State::kEnded) {
    const size_t readable = pa_stream_readable_size(st->pa);
    const size_t held = (readable == static_cast<size_t>(-1) ? 0 : readable) + st->blocks.BufferedBytes();
    d.holdsBlocks = held >= st->blocks.BlockBytes();
    // Asked again once answered: a server held up answers the questions
    // that waited all at once when it goes on, and those say nothing of
    // now (AnswerRounds).
    if (ask && st->rounds.WaitingNs(now) == 0) AskTiming(*st);
    if (ask) AskAboutSource(*st);
  }
  const AnswerRounds& r = st->rounds;
  if (r.AnsweredAtNs() != 0) d.sinceAnswerMs = (now - r.AnsweredAtNs()) / kNsPerMs;
  d.indexStillMs = r.StillNs() / kNsPerMs;
  d.written = r.Written();
  d.waitingMs = r.WaitingNs(now) / kNsPerMs;
  d.vouchedAtNs = r.VouchedAtNs();
  const SourceFacts& f = *st->facts;
  d.sourceKnown = f.known;
  if (f.known) {
    if (f.suspended && d.state == State::kRunning) d.state = State::kSuspended;
    d.monitor = f.monitor;
    d.fedBy = f.fedBy;
    // By the server's own figures, the longest a write into the stream
    // may wait: what the sink has rendered ahead and renders at a time,
    // what the source holds and gathers, and the stream's fragment, twice
    // over for a server that runs late.
    const pa_buffer_attr* attr = pa_stream_get_buffer_attr(st->pa);
    const pa_sample_spec* spec = pa_stream_get_sample_spec(st->pa);
    const uint64_t fragmentUs = attr && spec && ready ? pa_bytes_to_usec(attr->fragsize, spec) : 0;
    const uint64_t dueUs = fragmentUs + f.latencyUs;
    d.writeDueMs = static_cast<int64_t>(2 * dueUs / 1000);
  }
  *delivery = d;
  return NoError;
}

bool StreamServerAnswers(Stream* stream) {
  if (InStreamCallback()) return false;
  HostState& host = Host();
  std::lock_guard<std::mutex> guard(host.mutex);
  Stream* st = host.streams.count(stream) ? stream : nullptr;
  if (!st) return false;
  PulseConnection::Lock lock(*st->connection);
  const int64_t waitedNs = st->rounds.WaitingNs(SteadyNowNs());
  return !st->connection->Silent() &&
         waitedNs < std::chrono::duration_cast<std::chrono::nanoseconds>(PulseConnection::kAnswerWithin).count();
}

void ForgetQuestionsOn(pa_context* context) {
  std::vector<FactsRef*> gone;
  {
    std::lock_guard<std::mutex> guard(g_questionsMutex);
    auto [from, to] = g_questions.equal_range(context);
    for (auto it = from; it != to; ++it) gone.push_back(it->second);
    g_questions.erase(from, to);
  }
  for (FactsRef* q : gone) delete q;
}

}  // namespace capture_host
