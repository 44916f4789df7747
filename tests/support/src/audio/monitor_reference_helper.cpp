/*
 * Records a PulseAudio source on a thread of its own as a mono reference, and compares recordings
 * with it. Run, or RunPinned for a stream that must stay on its source, hands each piece read to
 * Take, which stores the samples with their arrival times and counts loud blocks; TimeFirstSample
 * places the first sample on the clock. The constructor waits until the capture has started or
 * failed, and Stop joins the thread, after which nothing more is added. The free functions at the
 * end set the quiet and loud blocks of a recorded file against these results.
 */
#include "support/audio/monitor_reference_helper.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cmath>

#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/simple.h>
#include <pulse/timeval.h>

namespace audio_test {

// ready_ is set on failure as well, so the wait ends either way and started_ tells which it was.
MonitorReference::MonitorReference(const std::string& source, int rate, int fragmentMs, const std::string& server,
                                   bool pinned)
    : rate_(rate), thread_(&MonitorReference::Run, this, source, fragmentMs, server, pinned) {
  while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

MonitorReference::~MonitorReference() { Stop(); }

// The capture loops look at stop_ between reads, so the join waits for the read in progress. A
// second call, such as the destructor's, finds nothing left to join.
void MonitorReference::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void MonitorReference::Run(std::string source, int fragmentMs, std::string server, bool pinned) {
  // Real-time priority where the process may have it: the reference must
  // not falter where the recorder does not.
  sched_param priority{};
  priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
  const pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(rate_), 1};
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(pa_usec_to_bytes(10 * PA_USEC_PER_SEC, &spec));
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize =
      fragmentMs > 0
          ? static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(fragmentMs) * PA_USEC_PER_MSEC, &spec))
          : static_cast<uint32_t>(-1);
  if (pinned) {
    RunPinned(source, &attr, server);
    return;
  }
  int error = 0;
  pa_simple* s = pa_simple_new(server.empty() ? nullptr : server.c_str(), "test-reference", PA_STREAM_RECORD,
                               source.c_str(), "reference", &spec, nullptr, &attr, &error);
  if (!s) error_ = pa_strerror(error);
  started_ = s != nullptr;
  // Set after error_ and started_, since the constructor returns on it and its caller may look at
  // both at once.
  ready_ = true;
  if (!s) return;
  // 20 ms per read, 960 samples at 48000, which is also how often stop_ is looked at.
  std::vector<short> chunk(rate_ / 50);
  while (!stop_) {
    if (pa_simple_read(s, chunk.data(), chunk.size() * sizeof(short), &error) < 0) {
      error_ = pa_strerror(error);
      break;
    }
    Take(chunk.data(), chunk.size());
    if (samples_.size() <= static_cast<size_t>(rate_) * kTimedMs / 1000)
      TimeFirstSample(pa_simple_get_latency(s, &error));
  }
  pa_simple_free(s);
}

// Like the other capture path, but drives the main loop itself to be able to pass
// PA_STREAM_DONT_MOVE, which keeps the server from moving the stream to another source. attrs must
// point to a pa_buffer_attr.
void MonitorReference::RunPinned(const std::string& source, const void* attrs, const std::string& server) {
  const pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(rate_), 1};
  pa_mainloop* loop = pa_mainloop_new();
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "test-reference");
  pa_stream* stream = nullptr;
  // Runs the loop until `done` holds or the connection fails; false then.
  auto runUntil = [&](auto done) {
    while (!done()) {
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) return false;
      if (stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) return false;
      if (pa_mainloop_iterate(loop, 1, nullptr) < 0) return false;
    }
    return true;
  };
  bool ready =
      pa_context_connect(context, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOFLAGS, nullptr) >= 0 &&
      runUntil([&] { return pa_context_get_state(context) == PA_CONTEXT_READY; });
  if (ready) {
    stream = pa_stream_new(context, "reference", &spec, nullptr);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY |
                                                      PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    ready = stream &&
            pa_stream_connect_record(stream, source.c_str(), static_cast<const pa_buffer_attr*>(attrs), flags) == 0 &&
            runUntil([&] { return pa_stream_get_state(stream) == PA_STREAM_READY; });
  }
  if (!ready) error_ = pa_strerror(pa_context_errno(context));
  started_ = ready;
  ready_ = true;
  while (ready && !stop_) {
    // Woken every 20 ms at most, so that a stop is taken soon.
    if (pa_mainloop_prepare(loop, 20000) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) break;
    if (pa_stream_get_state(stream) != PA_STREAM_READY) {
      error_ = pa_strerror(pa_context_errno(context));
      break;
    }
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
      const size_t count = bytes / sizeof(short);
      // A hole stands for audio the server lost: silence keeps the time.
      if (data) Take(static_cast<const short*>(data), count);
      else Take(std::vector<short>(count, 0).data(), count);
      // A hole has to be dropped just like data, or the next peek would return it again.
      pa_stream_drop(stream);
      if (samples_.size() <= static_cast<size_t>(rate_) * kTimedMs / 1000) {
        pa_usec_t latency = 0;
        int negative = 0;
        // A latency that is unknown or negative counts as none.
        if (pa_stream_get_latency(stream, &latency, &negative) < 0 || negative) latency = 0;
        TimeFirstSample(latency);
      }
    }
  }
  if (stream) {
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
  }
  pa_context_disconnect(context);
  pa_context_unref(context);
  pa_mainloop_free(loop);
}

// Each arrival is stored with the total number of samples so far, which SinkLostSeconds relies on.
// Samples short of a whole block wait for the next call: of 700 at rate 48000, 480 are judged now
// and 220 remain.
void MonitorReference::Take(const short* samples, size_t count) {
  samples_.insert(samples_.end(), samples, samples + count);
  arrivals_.emplace_back(Clock::now(), samples_.size());
  // Whole 10 ms blocks of the capture, however the server cut what it sent.
  const size_t block = static_cast<size_t>(rate_ / 100);
  for (; block > 0 && counted_ + block <= samples_.size(); counted_ += block) {
    double sum = 0;
    for (size_t i = counted_; i < counted_ + block; ++i) sum += double(samples_[i]) * samples_[i];
    if (std::sqrt(sum / block) >= 1000) ++loudBlocks_;
  }
}

double MonitorReference::SinkLostSeconds(Clock::time_point from, Clock::time_point to) const {
  using Seconds = std::chrono::duration<double>;
  // How far behind its samples the capture read within [begin, end).
  auto behind = [this](Clock::time_point begin, Clock::time_point end, double& least) {
    bool read = false;
    for (const auto& [at, count] : arrivals_) {
      if (at < begin || at >= end) continue;
      // The clock's epoch makes the value itself arbitrary; just the difference between two such
      // values means something.
      const double lag = Seconds(at.time_since_epoch()).count() - static_cast<double>(count) / rate_;
      // A late read can only make the lag larger, so the least one in the window is nearest to the
      // truth.
      least = read ? std::min(least, lag) : lag;
      read = true;
    }
    return read;
  };
  const auto window = std::chrono::milliseconds(300);
  double before = 0, after = 0;
  // Without a read in both windows there is nothing to compare, and the loss is given as 0. If the
  // least lag grows by 0.12 s from before to after, 0.12 s of audio never came.
  if (!behind(from - window, from, before) || !behind(to, to + window, after)) return 0;
  return std::max(0.0, after - before);
}

void MonitorReference::TimeFirstSample(uint64_t latencyUs) {
  // The newest sample read was captured `latencyUs` ago, by the server's
  // word. A PipeWire server's word is early by what is left of the cycle it
  // answers in (up to 43 ms): the latest of the first readings stands, as
  // the recorder's capture takes the latest of its answers.
  const Clock::time_point first =
      Clock::now() - std::chrono::microseconds(latencyUs) -
      std::chrono::microseconds(1000000LL * static_cast<long long>(samples_.size()) / rate_);
  // Counts back from now by the latency and by the length of all samples read: with 4800 samples
  // at 48000 and 20 ms of latency, the first one lies 120 ms ago.
  if (!timed_ || first > first_) first_ = first;
  timed_ = true;
}

// Gives the start time of each 10 ms block below the limit, reckoned from first_ by sample
// position, so it is only as exact as that time. The blocks are laid out from the end of the
// skipped part.
std::vector<MonitorReference::Clock::time_point> MonitorReference::QuietBlocks(double rmsLimit,
                                                                               double skipSeconds) const {
  std::vector<Clock::time_point> quiet;
  const size_t block = static_cast<size_t>(rate_ / 100);
  for (size_t at = static_cast<size_t>(skipSeconds * rate_); at + block <= samples_.size(); at += block) {
    double sum = 0;
    for (size_t i = at; i < at + block; ++i) sum += double(samples_[i]) * samples_[i];
    if (std::sqrt(sum / block) < rmsLimit)
      quiet.push_back(first_ + std::chrono::microseconds(1000000LL * static_cast<long long>(at) / rate_));
  }
  return quiet;
}

namespace {

// RMS of the 10 ms block of `mono` from `at`.
double BlockRms(const std::vector<short>& mono, size_t at, size_t block) {
  double sum = 0;
  for (size_t i = at; i < at + block; ++i) sum += double(mono[i]) * mono[i];
  return std::sqrt(sum / block);
}

}  // namespace

// Sorts the quiet blocks of a file by cause: one that a quiet block of the reference can explain
// goes to players, the rest to recorders, both as positions in seconds. Each block of the
// reference explains only as many as its credit allows.
QuietBlocksFound QuietBlocksBeside(const MonitorReference& played, const std::vector<short>& mono, int rate,
                                   size_t from, size_t to, MonitorReference::Clock::time_point fileStart,
                                   double skipSeconds, double rmsLimit) {
  using namespace std::chrono_literals;
  const std::vector<MonitorReference::Clock::time_point> faltered = played.QuietBlocks(rmsLimit, skipSeconds);
  // What each quiet block of the sink can still explain: itself, and the
  // last of a run one block more.
  std::vector<int> credit(faltered.size(), 1);
  // The file's block grid may be offset from the reference's, so a gap of three blocks there can
  // touch four here. Blocks of one run start 10 ms apart, hence a distance above 15 ms ends it.
  for (size_t i = 0; i < faltered.size(); ++i)
    if (i + 1 == faltered.size() || faltered[i + 1] - faltered[i] > 15ms) ++credit[i];
  QuietBlocksFound found;
  const size_t block = static_cast<size_t>(rate / 100);
  to = std::min(to, mono.size());
  for (size_t at = from; at + block <= to; at += block) {
    if (BlockRms(mono, at, block) >= rmsLimit) continue;
    const auto when = fileStart + std::chrono::microseconds(1000000LL * static_cast<long long>(at) / rate);
    // The nearest falter within a second that has credit left.
    const auto apart = [&](size_t i) { return faltered[i] > when ? faltered[i] - when : when - faltered[i]; };
    size_t best = faltered.size();
    for (size_t i = 0; i < faltered.size(); ++i)
      if (credit[i] > 0 && apart(i) < 1s && (best == faltered.size() || apart(i) < apart(best))) best = i;
    // Spent once used, so that one short falter of the sink can't excuse a long gap in the file.
    if (best < faltered.size()) --credit[best];
    (best < faltered.size() ? found.players : found.recorders) += std::to_string(double(at) / rate) + " ";
  }
  return found;
}

// Returns the longest stretch of successive blocks at or above the limit, the earliest on a tie,
// and an empty vector if there is none.
std::vector<short> LongestLoudRun(const std::vector<short>& mono, int rate, size_t from, size_t to, double rmsLimit) {
  const size_t block = static_cast<size_t>(rate / 100);
  to = std::min(to, mono.size());
  size_t bestFrom = 0, bestTo = 0, runFrom = from;
  for (size_t at = from; at + block <= to; at += block) {
    if (BlockRms(mono, at, block) < rmsLimit) {
      // The next run can begin only after this quiet block. With 480-sample blocks from 0 and only
      // block 2 quiet, the runs start at 0 and at 1440.
      runFrom = at + block;
      continue;
    }
    if (at + block - runFrom > bestTo - bestFrom) bestFrom = runFrom, bestTo = at + block;
  }
  return std::vector<short>(mono.begin() + bestFrom, mono.begin() + bestTo);
}

}  // namespace audio_test
