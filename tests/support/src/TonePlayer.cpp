#include "support/TonePlayer.h"

#include "support/Process.h"

#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace test_support {

namespace {

// A sink this close to the present plays what is written to it now.
constexpr long kHeardLatencyUsec = 100000;
// What the server holds ahead of the sink, and how much it asks for at a
// time: with early requests the sink renders only this request's length
// ahead, so the tone is heard at once, while the queue behind it stays two
// seconds deep.
constexpr pa_usec_t kRequestUsec = 40 * PA_USEC_PER_MSEC;
constexpr size_t kWriteFrames = 480;  // 10 ms at the stream's 48 kHz

}  // namespace

TonePlayer::TonePlayer(const std::string& sink, double frequency, double amplitude, const std::string& channelMap,
                       int toneChannel)
    : amplitude_(amplitude) {
  if (channelMap.empty()) Play(sink, frequency, channelMap, ~0u);
  else if (toneChannel >= 0 && toneChannel < 32) Play(sink, frequency, channelMap, 1u << toneChannel);
}

TonePlayer::TonePlayer(const std::string& sink, double frequency, double amplitude, const std::string& channelMap,
                       unsigned toneChannels)
    : amplitude_(amplitude) {
  Play(sink, frequency, channelMap, channelMap.empty() ? ~0u : toneChannels);
}

TonePlayer::TonePlayer(const std::string& sink, double frequency, double amplitude, const Buffer& buffer)
    : amplitude_(amplitude) {
  Play(sink, frequency, "", ~0u, buffer);
}

void TonePlayer::Play(const std::string& sink, double frequency, const std::string& channelMap, unsigned toneChannels,
                      const Buffer& buffer) {
  pa_channel_map map;
  const bool mapped = !channelMap.empty();
  if (mapped && (!pa_channel_map_parse(&map, channelMap.c_str()) || toneChannels == 0 ||
                 (map.channels < 32 && toneChannels >> map.channels != 0)))
    return;
  channels_ = mapped ? map.channels : 2;
  toneChannels_ = toneChannels;
  const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, static_cast<uint8_t>(channels_)};
  step_ = 2 * M_PI * frequency / spec.rate;

  loop_ = pa_threaded_mainloop_new();
  if (!loop_) return;
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "tone");
  if (!context_) return;
  pa_context_set_state_callback(context_, &TonePlayer::OnContextState, this);
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) return;
  pa_threaded_mainloop_lock(loop_);
  if (pa_threaded_mainloop_start(loop_) < 0) {
    pa_threaded_mainloop_unlock(loop_);
    return;
  }
  pa_context_state_t contextState;
  while ((contextState = pa_context_get_state(context_)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(contextState))
    pa_threaded_mainloop_wait(loop_);
  if (contextState == PA_CONTEXT_READY) stream_ = pa_stream_new(context_, "tone", &spec, mapped ? &map : nullptr);
  if (stream_) {
    pa_stream_set_state_callback(stream_, &TonePlayer::OnStateChange, this);
    pa_stream_set_write_callback(stream_, &TonePlayer::OnWritable, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    const auto queueUsec = static_cast<pa_usec_t>(buffer.queueSeconds * PA_USEC_PER_SEC);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(queueUsec, &spec));
    // Pre-roll: playing starts with the whole queue filled.
    attr.prebuf = attr.tlength;
    attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(kRequestUsec, &spec));
    // The server's defaults are asked for field by field: no attributes
    // at all would get the library's own quarter-second queue instead.
    pa_buffer_attr serverDefaults;
    serverDefaults.maxlength = serverDefaults.tlength = serverDefaults.prebuf = serverDefaults.minreq =
        serverDefaults.fragsize = static_cast<uint32_t>(-1);
    const bool connected =
        buffer.serverDefault
            ? pa_stream_connect_playback(stream_, sink.c_str(), &serverDefaults, PA_STREAM_NOFLAGS, nullptr, nullptr) ==
                  0
            : pa_stream_connect_playback(stream_, sink.c_str(), &attr, PA_STREAM_EARLY_REQUESTS, nullptr, nullptr) == 0;
    if (connected) {
      pa_stream_state_t state;
      while ((state = pa_stream_get_state(stream_)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(state))
        pa_threaded_mainloop_wait(loop_);
      started_ = state == PA_STREAM_READY;
    }
  }
  pa_threaded_mainloop_unlock(loop_);
  if (!started_ || buffer.serverDefault) return;
  // A sink that had nobody to play for rendered up to its full latency of
  // silence ahead; the tone is heard (and reaches the monitor) only once
  // that has played out. Return when it is heard, as a listener would.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < limit) {
    const long latency = SinkLatencyUsec(sink);
    if (latency >= 0 && latency < kHeardLatencyUsec) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TonePlayer::~TonePlayer() {
  if (loop_) pa_threaded_mainloop_stop(loop_);
  if (stream_) {
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }
  if (context_) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  if (loop_) pa_threaded_mainloop_free(loop_);
}

void TonePlayer::OnContextState(pa_context*, void* self) {
  pa_threaded_mainloop_signal(static_cast<TonePlayer*>(self)->loop_, 0);
}

void TonePlayer::OnStateChange(pa_stream*, void* self) {
  pa_threaded_mainloop_signal(static_cast<TonePlayer*>(self)->loop_, 0);
}

void TonePlayer::OnWritable(pa_stream*, size_t bytes, void* self) { static_cast<TonePlayer*>(self)->Write(bytes); }

// On the main loop's thread: the tone, as much of it as the server asks for.
void TonePlayer::Write(size_t bytes) {
  if (!prioritised_) {
    // The real-time priority players ask for, where the process may have
    // it (as root): the queue is deep, but a starved writer still empties
    // it in the end.
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
    prioritised_ = true;
  }
  // In writes of 10 ms, as a player that refills by the block: the sink
  // renders (and its monitor hands on) pieces of that size, where a
  // capture of the monitor expects them.
  const size_t frameBytes = sizeof(short) * channels_;
  std::vector<short> chunk;
  for (size_t frames = bytes / frameBytes; frames > 0;) {
    const size_t now = std::min<size_t>(frames, kWriteFrames);
    chunk.resize(now * channels_);
    for (size_t i = 0; i < now; ++i) {
      const short v = static_cast<short>(std::lround(std::sin(phase_) * amplitude_ * 32767));
      for (int c = 0; c < channels_; ++c) chunk[channels_ * i + c] = (toneChannels_ >> c & 1u) ? v : 0;
      phase_ = std::fmod(phase_ + step_, 2 * M_PI);
    }
    if (pa_stream_write(stream_, chunk.data(), chunk.size() * sizeof(short), nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
    frames -= now;
  }
}

long SinkLatencyUsec(const std::string& sink) {
  std::istringstream lines(Run({"pactl", "list", "sinks"}).out);
  bool ours = false;
  for (std::string line; std::getline(lines, line);) {
    const size_t name = line.find("Name: ");
    if (name != std::string::npos) ours = line.substr(name + 6) == sink;
    const size_t latency = line.find("Latency: ");
    if (ours && latency != std::string::npos && line.find("usec") != std::string::npos)
      return std::atol(line.c_str() + latency + 9);
  }
  return -1;
}

}  // namespace test_support
