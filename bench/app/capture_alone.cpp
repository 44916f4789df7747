/*
 * Measures a process's own processor use while it records two PulseAudio sources and discards the
 * data. One thread does everything: it connects a context, asks for each source's details, and the
 * reply's callback opens a record stream in that source's format. The callbacks run only while the
 * main loop is iterated, so the counters they share through a pointer need no lock. Once both
 * streams are ready, a settling stretch passes before the processor time, chunk count and clock
 * are sampled, and the differences to the end become the figures.
 */
#include "capture_alone.h"

#include <pulse/pulseaudio.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr pa_usec_t kFragment = 100 * PA_USEC_PER_MSEC;

// User plus system time of the whole process since it started, so only the difference between two
// calls means anything.
double OwnCpuSeconds() {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

struct Capture {
  pa_context* context = nullptr;
  int opened = 0, failed = 0;
  long chunks = 0;
};

void OnReadable(pa_stream* s, size_t, void* user) {
  auto* capture = static_cast<Capture*>(user);
  const void* data = nullptr;
  size_t bytes = 0;
  // A peek that yields zero bytes means the buffer is empty and must not be followed by a drop. A
  // hole in the stream has a size but no data; it is dropped and counted like a chunk.
  while (pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
    ++capture->chunks;
    pa_stream_drop(s);
  }
}

void OnStreamState(pa_stream* s, void* user) {
  auto* capture = static_cast<Capture*>(user);
  const pa_stream_state_t state = pa_stream_get_state(s);
  if (state == PA_STREAM_READY) ++capture->opened;
  if (state == PA_STREAM_FAILED) {
    std::fprintf(stderr, "capture alone: a stream failed: %s\n", pa_strerror(pa_context_errno(capture->context)));
    ++capture->failed;
  }
}

// Each source at its own sample spec, in 16 bits, as the recorder opens it.
void OnSourceInfo(pa_context* c, const pa_source_info* info, int eol, void* user) {
  auto* capture = static_cast<Capture*>(user);
  if (eol < 0) {
    std::fprintf(stderr, "capture alone: no such source: %s\n", pa_strerror(pa_context_errno(c)));
    ++capture->failed;
  }
  // The call that ends the list carries no info, and neither does an error, so both stop here.
  if (!info) return;
  pa_sample_spec spec = info->sample_spec;
  spec.format = PA_SAMPLE_S16LE;
  pa_stream* s = pa_stream_new(c, "capture alone", &spec, &info->channel_map);
  if (!s) {
    std::fprintf(stderr, "capture alone: cannot make a stream for %s\n", info->name);
    ++capture->failed;
    return;
  }
  pa_stream_set_state_callback(s, OnStreamState, capture);
  pa_stream_set_read_callback(s, OnReadable, capture);
  pa_buffer_attr attr;
  attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  // 100 ms at 44100 Hz stereo, two bytes a sample, is 17640 bytes.
  attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragment, &spec));
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
  if (pa_stream_connect_record(s, info->name, &attr, flags) < 0) ++capture->failed;
}

// Everything ready now, then a tenth of a second asleep: the recorder's
// capture loop wakes at that beat too.
void RunFor(pa_mainloop* loop, std::chrono::steady_clock::time_point until) {
  while (std::chrono::steady_clock::now() < until) {
    // Zero means nothing was left to dispatch and a negative result means the loop failed or quit;
    // either ends the draining.
    while (pa_mainloop_iterate(loop, 0, nullptr) > 0) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

CaptureAloneFigures CaptureAlone(const std::string& monitor, const std::string& microphone, double seconds,
                                 double settle) {
  CaptureAloneFigures figures;
  pa_mainloop* loop = pa_mainloop_new();
  Capture capture;
  capture.context = pa_context_new(pa_mainloop_get_api(loop), "capture alone");
  if (!capture.context || pa_context_connect(capture.context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
    pa_mainloop_free(loop);
    return figures;
  }
  const auto start = std::chrono::steady_clock::now();
  const auto giveUp = start + std::chrono::seconds(10);
  while (pa_context_get_state(capture.context) != PA_CONTEXT_READY &&
         PA_CONTEXT_IS_GOOD(pa_context_get_state(capture.context)) && std::chrono::steady_clock::now() < giveUp)
    pa_mainloop_iterate(loop, 1, nullptr);
  if (pa_context_get_state(capture.context) == PA_CONTEXT_READY) {
    // Releasing the operation does not cancel it: OnSourceInfo still runs from the iterations
    // below.
    for (const std::string& source : {monitor, microphone})
      if (pa_operation* o = pa_context_get_source_info_by_name(capture.context, source.c_str(), OnSourceInfo, &capture))
        pa_operation_unref(o);
    while (capture.opened < 2 && capture.failed == 0 && std::chrono::steady_clock::now() < giveUp)
      pa_mainloop_iterate(loop, 1, nullptr);
  }
  if (capture.opened != 2)
    std::fprintf(stderr, "capture alone: %d of the 2 sources opened (%s, %s)\n", capture.opened, monitor.c_str(),
                 microphone.c_str());
  if (capture.opened == 2) {
    // Both stretches count from here, so `seconds` includes `settle`: 30 with 5 leaves about 25
    // measured.
    const auto opened = std::chrono::steady_clock::now();
    RunFor(loop, opened + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(settle)));
    const double settledCpu = OwnCpuSeconds();
    const long settledChunks = capture.chunks;
    const auto settledAt = std::chrono::steady_clock::now();
    RunFor(loop, opened + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds)));
    // The real elapsed time, since RunFor can overrun its end by a sleep.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - settledAt).count();
    if (wall > 0) {
      // 0.5 s of processor time over 25 s gives 1.2 s per minute.
      figures.steady = (OwnCpuSeconds() - settledCpu) * 60.0 / wall;
      figures.chunksPerSecond = (capture.chunks - settledChunks) / wall;
    }
  }
  // The context works through the loop's API, so it goes before the loop is freed.
  pa_context_disconnect(capture.context);
  pa_context_unref(capture.context);
  pa_mainloop_free(loop);
  return figures;
}
