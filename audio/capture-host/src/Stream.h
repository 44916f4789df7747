// One capture stream of the host, as its parts share it: the stream and its
// hand-on (CaptureStream.cpp), what the server says of its audio still to
// come (StreamAnswers.cpp) and what it lost (StreamLosses.cpp).
#pragma once

#include "capture-host/AnswerRounds.h"
#include "capture-host/CaptureHost.h"
#include "capture-host/FrameReblocker.h"
#include "capture-host/MissingTimeWatch.h"
#include "capture-host/ServerTimeline.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "PulseConnection.h"

namespace capture_host {

// kServerKeepsMs: every sample played before a stop belongs to the file,
// however late a held-up server hands it on. The server takes memory for
// it only as it fills.
constexpr pa_usec_t kMaxBacklog = static_cast<pa_usec_t>(kServerKeepsMs) * PA_USEC_PER_MSEC;

// What the server last said of the source a stream records and, for a
// monitor, of the sink it follows (for a source that filters another, of
// the source it follows, down to a monitor): asked beside the stream's own
// questions while a stop looks (StreamAnswers.cpp). Shared with the
// questions on their way, which may outlive the stream.
struct SourceFacts {
  bool asking = false;  // a round of questions is on its way
  // The last round answered (none yet: not known).
  bool known = false;
  bool suspended = false;
  bool monitor = false;
  // Microseconds: what the sources and the sink hold now and were asked
  // to, added up along the way from the sink to the stream.
  uint64_t latencyUs = 0;
  // Playing streams into the sink at the end of the way, not corked: it
  // renders what they give it, and its monitor writes that into the
  // stream.
  int fedBy = 0;
  // The round on its way.
  struct Round {
    bool suspended = false;
    bool monitor = false;
    uint32_t sinkIndex = 0;
    uint64_t latencyUs = 0;
    int fedBy = 0;
    int depth = 0;          // sources followed so far
    bool followed = false;  // the source answering follows another, asked for
  } round;
};

struct Stream {
  Stream(int channelCount, unsigned long framesPerBlock)
      : frames(framesPerBlock), blocks(channelCount, framesPerBlock) {}

  std::shared_ptr<PulseConnection> connection;
  pa_stream* pa = nullptr;
  std::string deviceName;
  std::string source;
  bool monitor = false;  // a sink's monitor (a render endpoint's loopback twin)
  // A monitor's answers said how long its sink holds audio before playing
  // it: they are stamped when its audio was captured (a PulseAudio
  // daemon's). Until one does, they are read as stamped when the server
  // answered (PipeWire's server never says it).
  bool sinkLatencyTold = false;
  unsigned long frames;
  size_t batchBytes = 0;    // a fragment or a batch: blocks go out once this much is waiting
  int runMs = kFragmentMs;  // batchBytes as time: the loop's beat and the index questions' pace follow it
  // The longest runs: a history nobody waits on (the system sound kept for
  // the next recording).
  bool RunsIdle() const { return runMs >= kMaxFragmentMs; }
  StreamCallback callback = nullptr;
  void* userData = nullptr;
  FrameReblocker blocks;
  // Where its frames fall on the steady clock by the server's answers
  // (StreamAnswers.cpp), and the frames handed on since it started: the
  // next block's first frame.
  ServerTimeline timeline;
  int64_t handedFrames = 0;
  // The latest of its answers said to have placed it after its audio came
  // (StreamAnswers.cpp).
  int64_t latestAnswerSaidNs = 0;
  int rate = 0;
  // The fields below change only with the main loop locked.
  bool running = false;   // between StartStream and StopStream
  bool finished = false;  // the callback asked for no more blocks
  bool ending = false;    // hands on whole blocks as they come (HandOnStreamAtOnce)
  pa_channel_map map{};   // as the server reports it for the ready stream
  // Bytes taken out of the stream since it was connected (read, holes and
  // audio dropped while stopped), against the read index the server
  // reports: whatever the server skipped to keep its buffer within bounds
  // opens a gap between the two (StreamLosses.cpp).
  int64_t consumed = 0;
  int64_t skipBase = 0;
  bool skipBaseKnown = false;
  // The server's answers on the write index: every question on the stream
  // goes through AskTiming (StreamAnswers.cpp), so that each answer is
  // matched with its question.
  AnswerRounds rounds;
  std::chrono::steady_clock::time_point startedAt{};
  std::shared_ptr<SourceFacts> facts = std::make_shared<SourceFacts>();
  // The write index against the server's clock: audio lost before it
  // reached the stream's buffer (StreamLosses.cpp). Asked for at random
  // moments (indexTimer), so that the samples fall anywhere in the
  // server's cycle.
  MissingTimeWatch missing;
  // The greatest common divisor of the write indexes seen: the server's
  // cycle, where it hands on audio a whole cycle at a time (PipeWire's
  // quantum), and a frame or so where not.
  uint64_t indexStep = 0;
  pa_time_event* indexTimer = nullptr;  // armed while running
  // The loop is held eager from a question to its answer while the stream
  // runs idle (AskTiming): an answer read only at the loop's next beat, a
  // second later, would look held up.
  bool eagerForAnswer = false;
  // When this stream last went unread for about as long as the server
  // keeps audio for it (rounds that far apart): audio that goes missing
  // then may be the server's buffer for it overflowing, a loss of ours.
  std::chrono::steady_clock::time_point lastRound{}, lastReadLate{};
};

// Nanoseconds of the steady clock, the time the answers are kept in.
int64_t SteadyNowNs();
// A moment the server gave on the wall clock (which may be set while a
// stream runs), in microseconds of the steady clock.
int64_t SteadyAt(const timeval& wall);

}  // namespace capture_host
