// A sine tone played into a PulseAudio sink, for tests and benches that
// record what the server plays.
#pragma once

#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace test_support {

// How the player asks the server to buffer the tone.
struct ToneBuffer {
  // Seconds the server holds ahead of the sink (filled before it plays,
  // refilled 40 ms at a time): a longer queue rides out a server held up
  // for longer, whose sink catches up from it when it goes on.
  double queueSeconds = 2;
  // None of that: the server's own defaults (no length, request or
  // pre-roll asked for), as `paplay` plays a file and most players and
  // browsers ask. The sink then renders in bursts up to its whole latency
  // apart (about two seconds on PulseAudio), so that a capture opened on
  // its monitor may wait that long for its first audio. The tone is not
  // waited for: the caller listens for it (a MonitorReference).
  bool serverDefault = false;
};

// Plays a sine of `frequency` Hz at `amplitude` (0..1 of full scale) into
// `sink` until destroyed. Construction returns once the sink plays the tone
// (at most a few seconds), so a capture started then records it at once.
// With a `channelMap` (the server's names, "front-left,front-right,..."),
// the stream has those channels and the tone is in channel `toneChannel`
// alone, as `pacat --channel-map=...` plays a file with one loud channel;
// otherwise the same tone in two channels.
//
// The server holds two seconds of the tone ahead of the sink, and starts
// playing only once it has them all: a loaded machine that holds the
// player, or the sink's own thread, back for less than that leaves no gap
// in what the sink plays. (A shallow buffer ran dry under load, and every
// capture then faithfully recorded the gaps.)
class TonePlayer {
 public:
  using Buffer = ToneBuffer;
  TonePlayer(const std::string& sink, double frequency, double amplitude, const Buffer& buffer);
  TonePlayer(const std::string& sink, double frequency, double amplitude, const std::string& channelMap = "",
             int toneChannel = 0);
  // The same tone in each channel of the map whose bit is set in
  // `toneChannels` (bit 0 the map's first channel).
  TonePlayer(const std::string& sink, double frequency, double amplitude, const std::string& channelMap,
             unsigned toneChannels);
  ~TonePlayer();
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;
  bool Started() const { return started_; }

 private:
  void Play(const std::string& sink, double frequency, const std::string& channelMap, unsigned toneChannels,
            const Buffer& buffer = Buffer());
  static void OnWritable(pa_stream* stream, size_t bytes, void* self);
  static void OnStateChange(pa_stream* stream, void* self);
  static void OnContextState(pa_context* context, void* self);
  void Write(size_t bytes);

  double amplitude_ = 0;
  double step_ = 0;
  double phase_ = 0;
  int channels_ = 2;
  unsigned toneChannels_ = ~0u;  // a bit per channel that carries the tone
  bool started_ = false;
  bool prioritised_ = false;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
};

// How far ahead of the present `sink` has rendered, from `pactl list
// sinks`; -1 when the sink is not listed.
long SinkLatencyUsec(const std::string& sink);

}  // namespace test_support
