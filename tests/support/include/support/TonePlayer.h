// A sine tone played into a PulseAudio sink, for tests and benches that
// record what the server plays.
#pragma once

#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace test_support {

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
  void Play(const std::string& sink, double frequency, const std::string& channelMap, unsigned toneChannels);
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

}  // namespace test_support
