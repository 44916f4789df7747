// Where a capture stream's audio falls on this machine's steady clock, by
// the sound server's own word. Each timing answer of the server says when
// the audio at the stream's read position was captured (for a sink's
// monitor: when the sink plays it, which the monitor hands on ahead of
// time); the stream counts its frames from its start, so each answer gives
// the moment of frame 0. A stream's frames follow one another at the
// stream's rate, so that moment stands still but for the answers' scatter:
// the median of the last few answers is taken, which a lone stray answer
// does not move and a real step (a server that lost time) moves once most
// of them show it. Never the time the audio reached this process, which a
// loaded machine or a server that renders ahead delays by seconds; but
// that time bounds the answers: audio cannot have been captured after it
// reached this process. A PipeWire server times a source's stream by
// what it has sent of it, a fragment at a time, and the moment it
// answers: such an answer places the audio late by up to a fragment, and
// by hundreds of milliseconds on a loaded machine, and a step between
// answers reads as audio the server never handed on. It times a sink's
// monitor by the cycle it last wrote, which holds the audio up to the
// cycle's end, and the moment it answers: such an answer places the audio
// early by what is left of the cycle, up to a whole one (a band of 43 ms
// on a PipeWire server, whose median stepped by 15-42 ms from one answer
// to the next), and none places it late. There the latest of the recent
// answers stands, once answers from a few moments apart in the server's
// cycle have come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace capture_host {

class ServerTimeline {
 public:
  // Answers (rounds of them, for answers stamped when the server
  // answered) the median or the latest is taken over.
  static constexpr std::size_t kAnswersKept = 5;
  // Answers stamped when the server answered this close together share a
  // cycle (a stop asks until its audio came): they count as one round.
  static constexpr int64_t kOneRoundNs = 30000000;
  // Rounds of such answers a stream's audio waits for before it is placed:
  // one answer may stand anywhere in its cycle, a few asked apart do not.
  static constexpr std::size_t kRoundsToPlace = 3;

  // How an answer's moment was taken.
  enum class Stamp {
    kCaptured,  // when the audio was captured, give or take a little
    // when the server answered, with the audio written up to the end of
    // its cycle: early by anything up to a cycle
    kAnswered,
  };

  // The stream starts (again) at frame 0, at `rate` frames a second: no
  // answer known.
  void Start(int rate);
  // An answer: the frame the stream reads next (counted from its start,
  // among frames handed on and held) was captured at `momentNs`.
  // `bounded`: the server places the stream's audio where it was
  // captured, not where a sink plays it later (a sink's monitor): the
  // answer is held to what this process had received by when.
  // `stamp` kAnswered: given at `answeredAtNs`; the latest of the recent
  // rounds stands.
  void Note(int64_t frame, int64_t momentNs, bool bounded = false, Stamp stamp = Stamp::kCaptured,
            int64_t answeredAtNs = 0);
  // Every frame before `frames` (counted like `frame` above) had reached
  // this process by `atNs`.
  void Received(int64_t frames, int64_t atNs);
  // How far the last answer placed the stream after what this process
  // had received by then (0: it did not).
  int64_t LastLateNs() const { return lastLateNs_; }
  bool Known() const { return !origins_.empty(); }
  // Enough is known to place the stream's audio by: an answer stamped when
  // its audio was captured, or kRoundsToPlace rounds stamped when answered.
  bool Placeable() const { return answered_ ? origins_.size() >= kRoundsToPlace : Known(); }
  // The moment frame `frame` was captured at, by the answers so far (0
  // while none is known).
  int64_t MomentOf(int64_t frame) const;
  // The moment of frame 0 the answers agree on (0: none known).
  int64_t OriginNs() const { return origin_; }

 private:
  int rate_ = 0;
  std::deque<int64_t> origins_;  // the moment of frame 0 by each recent answer (or round)
  int64_t origin_ = 0;
  bool answered_ = false;  // the last answer was stamped when the server answered
  int64_t roundAtNs_ = 0;  // when the last round of such answers began
  // The newest frame count seen and when it was first seen.
  int64_t receivedFrames_ = 0, receivedAtNs_ = 0;
  int64_t lastLateNs_ = 0;
};

}  // namespace capture_host
