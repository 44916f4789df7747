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
// loaded machine or a server that renders ahead delays by seconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace capture_host {

class ServerTimeline {
 public:
  // Answers the median is taken over.
  static constexpr std::size_t kAnswersKept = 5;

  // The stream starts (again) at frame 0, at `rate` frames a second: no
  // answer known.
  void Start(int rate);
  // An answer: the frame the stream reads next (counted from its start,
  // among frames handed on and held) was captured at `momentNs`.
  void Note(int64_t frame, int64_t momentNs);
  bool Known() const { return !origins_.empty(); }
  // The moment frame `frame` was captured at, by the answers so far (0
  // while none is known).
  int64_t MomentOf(int64_t frame) const;
  // The moment of frame 0 the answers agree on (0: none known).
  int64_t OriginNs() const { return origin_; }

 private:
  int rate_ = 0;
  std::deque<int64_t> origins_;  // the moment of frame 0 by each recent answer
  int64_t origin_ = 0;
};

}  // namespace capture_host
