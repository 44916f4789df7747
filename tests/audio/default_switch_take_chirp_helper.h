// A player's stream that tells its own time: a chirp whose pitch rises
// steadily, so that any 10 ms of it heard in a capture or a file tells the
// moment of the player's stream it was played at. The switch takes check
// a file against pinned captures of every sink by that time.
#pragma once

#include <pulse/pulseaudio.h>

#include <string>
#include <vector>

namespace audio_test {

constexpr int kChirpRate = 48000;
constexpr double kChirpSeconds = 24;

// Plays the chirp from `fromSeconds` of it at the server's default latency
// (as a media player does): into whichever sink is the default (`sink`
// null), moved by the server with the default; or, pinned, into `sink`
// alone, as a player that reopens its output on the new default itself
// does.
class ChirpPlayer {
 public:
  ChirpPlayer(const char* sink, double fromSeconds, bool pinned);
  ~ChirpPlayer();
  ChirpPlayer(const ChirpPlayer&) = delete;
  ChirpPlayer& operator=(const ChirpPlayer&) = delete;
  bool Started() const { return started_; }

 private:
  static void OnState(pa_context*, void* self);
  static void OnStreamState(pa_stream*, void* self);
  static void OnWritable(pa_stream* stream, size_t bytes, void* user);

  long n_;  // the next frame of the chirp
  bool started_ = false;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
};

// 10 ms stretches of a capture, each with the moment of the player's stream
// it holds; a stretch that is quiet or holds a step (a joint of audio from
// two moments) is left out.
struct Heard {
  double at;        // seconds into the capture, of the stretch's middle
  double position;  // seconds into the player's stream, likewise
};
std::vector<Heard> HeardPositions(const std::vector<short>& mono, int rate);

struct Missing {
  std::string runs;  // "<player s>+<ms> " of each stretch longer than 10 ms
  long longestMs = 0;
};
// What the references hold of the player's stream between the file's
// first and last audio, and the file does not.
Missing MissingFromFile(const std::vector<Heard>& file, const std::vector<std::vector<Heard>>& references);

// Where a capture or file goes back in the player's stream: the audio after
// a point restates what came before it. "<s into it>+<ms> " of each step
// back of more than 2 ms, and the longest.
struct Repeated {
  std::string runs;
  long longestMs = 0;
};
Repeated RepeatedIn(const std::vector<Heard>& heard);

// When a reference played `position` of the player's stream, in its own
// seconds; -1 when it did not.
double PlayedAt(const std::vector<Heard>& reference, double position);

}  // namespace audio_test
