// How long the end of a recording waits for each source's audio still on
// its way: as long as the sound server says the source's stream has audio
// coming, however late a loaded machine makes it, and not at all for one
// the server says delivers nothing (a suspended source, an ended stream).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "audio/AudioRecoder.h"
#include "capture-host/CaptureHost.h"

namespace stop_catch_up {

// A running source whose write index the server's own answers show
// standing still for this long writes nothing (a source that follows a
// suspended one, one whose links were cut): the server writes into a
// running stream a fragment (100 ms) at a time; into a new one it writes
// its first within half a second, or its source has nothing (a source
// that was idle may take longer, and has silence to give). Taken by the
// server's answers, not by what reaches this process, so a loaded machine
// that holds the audio up does not end the wait.
constexpr int64_t kIndexStillMs = 1000;
constexpr int64_t kFirstWriteWithinMs = 500;
// A source that handed audio on this recently is handing it on still:
// whatever the server says of its device now, what it wrote before is on
// its way through this process (a loaded one passes it on late).
constexpr int64_t kHandingOnNs = 500'000'000LL;
// The longest any end waits, for sources that keep delivering but never
// catch up (a clock far off its rate), or a server that stays held up.
constexpr std::chrono::seconds kLongestWait{30};
// How long the silence a source held back for a quiet device is given to
// reach the recorder once asked for.
constexpr std::chrono::milliseconds kHandOnHeldWait{300};
// How often the wait looks at the sources when none hands anything on.
constexpr std::chrono::milliseconds kLookEvery{50};

// What the end knows of one source when it looks.
struct SourceView {
  bool open = false;
  bool lost = false;                    // its stream ended with the sound server
  int64_t capturedNs = 0;               // audio handed on so far, by its capture clock
  int64_t stopAtNs = 0;                 // where the end falls in it
  int64_t quietForNs = 0;               // since its last real audio (or its open)
  int64_t longestGapNs = 0;             // between real hand-ons, this recording
  bool delivered = false;               // any real audio this recording
  capture_host::StreamDelivery server;  // what the sound server says of its stream
  bool workerHolds = false;             // its capture worker has audio not handed on yet
  bool workerHoldsSilence = false;      // ... or silence held back for a quiet device
  bool HandingOn() const { return workerHolds || (delivered && quietForNs < kHandingOnNs); }
  bool Behind() const { return open && capturedNs < stopAtNs; }
  // Audio up to the end is still on its way: this process is handing it
  // on, or by what the server says, the stream holds blocks not handed on
  // yet, or its source runs and the server went on writing into it (or
  // has not answered: a server held up writes what it captured meanwhile
  // once it goes on). How long the source has gone without handing
  // anything on never ends the wait: a loaded machine holds a live source
  // up for as long as it likes.
  bool Awaited() const { return Behind() && (HandingOn() || !WhyNotAwaited()); }
  // Why the server says nothing more comes (null: it does).
  const char* WhyNotAwaited() const {
    using State = capture_host::StreamDelivery::State;
    if (lost || server.state == State::kEnded) return "its stream ended";
    if (server.holdsBlocks) return nullptr;
    if (server.state == State::kSuspended) return "the server suspended its source";
    if (server.indexStillMs >= (server.written ? kIndexStillMs : kFirstWriteWithinMs))
      return "the server writes nothing into its stream";
    return nullptr;
  }
  // For the log: which rule decided, with the figures it went by.
  std::string Describe() const;
};

// Frames of `ns` nanoseconds of audio at `rate`, rounded up, without
// overflow for any length a recording can have (0 for none, saturated at
// the largest int64).
int64_t FramesIn(int64_t ns, int rate);

}  // namespace stop_catch_up
