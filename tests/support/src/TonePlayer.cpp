#include "support/TonePlayer.h"

#include "support/Process.h"

#include <pthread.h>
#include <pulse/simple.h>
#include <pulse/timeval.h>
#include <sched.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace test_support {

namespace {

// A sink this close to the present plays what is written to it now.
constexpr long kHeardLatencyUsec = 100000;

// How far ahead of the present the sink has rendered, from `pactl list
// sinks`; -1 when the sink is not listed.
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

}  // namespace

TonePlayer::TonePlayer(const std::string& sink, double frequency, double amplitude, const std::string& channelMap,
                       int toneChannel)
    : thread_(&TonePlayer::Run, this, sink, frequency, amplitude, channelMap,
              toneChannel >= 0 && toneChannel < 32 ? 1u << toneChannel : 0u) {
  WaitUntilHeard(sink);
}

TonePlayer::TonePlayer(const std::string& sink, double frequency, double amplitude, const std::string& channelMap,
                       unsigned toneChannels)
    : thread_(&TonePlayer::Run, this, sink, frequency, amplitude, channelMap, toneChannels) {
  WaitUntilHeard(sink);
}

void TonePlayer::WaitUntilHeard(const std::string& sink) {
  while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A sink that had nobody to play for rendered up to its full latency of
  // silence ahead; the tone is heard (and reaches the monitor) only once
  // that has played out. Return when it is heard, as a listener would.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (started_ && std::chrono::steady_clock::now() < limit) {
    const long latency = SinkLatencyUsec(sink);
    if (latency >= 0 && latency < kHeardLatencyUsec) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TonePlayer::~TonePlayer() {
  stop_ = true;
  thread_.join();
}

void TonePlayer::Run(std::string sink, double frequency, double amplitude, std::string channelMap,
                     unsigned toneChannels) {
  // A player starved by a loaded machine runs dry, and the sink plays
  // gaps: the player gets the real-time priority players ask for, where
  // the process may have it (as root).
  sched_param priority{};
  priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
  pa_channel_map map;
  const bool mapped = !channelMap.empty() && pa_channel_map_parse(&map, channelMap.c_str()) && toneChannels != 0 &&
                      (map.channels >= 32 || (toneChannels >> map.channels) == 0);
  if (!channelMap.empty() && !mapped) {
    ready_ = true;
    return;
  }
  const int channels = mapped ? map.channels : 2;
  const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, static_cast<uint8_t>(channels)};
  int error = 0;
  // 100 ms of buffer, refilled every 10 ms: the null sink then renders
  // 40 ms ahead. A null sink whose daemon wakes late renders everything
  // overdue at once, and a player with less in its buffer than that runs
  // dry: with 20 ms (5 ms of rendering ahead) a loaded machine put gaps
  // into the tone itself, which every capture then faithfully recorded.
  pa_buffer_attr attr;
  attr.maxlength = attr.prebuf = attr.fragsize = static_cast<uint32_t>(-1);
  attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(100 * PA_USEC_PER_MSEC, &spec));
  attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(10 * PA_USEC_PER_MSEC, &spec));
  pa_simple* s = pa_simple_new(nullptr, "tone", PA_STREAM_PLAYBACK, sink.c_str(), "tone", &spec,
                               mapped ? &map : nullptr, &attr, &error);
  started_ = s != nullptr;
  ready_ = true;
  if (!s) return;
  const int frames = 480;
  std::vector<short> chunk(frames * channels);
  double phase = 0;
  const double step = 2 * M_PI * frequency / spec.rate;
  while (!stop_) {
    for (int i = 0; i < frames; ++i) {
      short v = static_cast<short>(std::lround(std::sin(phase) * amplitude * 32767));
      for (int c = 0; c < channels; ++c) chunk[channels * i + c] = !mapped || (toneChannels >> c & 1u) ? v : 0;
      phase += step;
    }
    phase = std::fmod(phase, 2 * M_PI);
    if (pa_simple_write(s, chunk.data(), chunk.size() * sizeof(short), &error) < 0) break;
  }
  pa_simple_free(s);
}

}  // namespace test_support
