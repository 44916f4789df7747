// How long the end of a recording waits for each source's audio still on
// its way: as long as the sound server says the source's stream has audio
// coming, however late a burst or a loaded machine makes it, and not at
// all for one the server says delivers nothing (a suspended source, an
// ended stream, a running one it was seen writing nothing into for longer
// than its own latency figures allow); and what stands in for the rest.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "audio/AudioRecoder.h"
#include "audio/RecorderState.h"
#include "capture-host/CaptureHost.h"

namespace stop_catch_up {

// A source that handed audio on this recently is handing it on still:
// whatever the server says of its device now, what it wrote before is on
// its way through this process (a loaded one passes it on late).
constexpr int64_t kHandingOnNs = 500'000'000LL;
// The longest any end waits, for sources that keep delivering but never
// catch up (a clock far off its rate), or a server that stays held up.
constexpr std::chrono::seconds kLongestWait = kRecorderLongestStopWait;
// How long the silence a source held back for a quiet device is given to
// reach the recorder once asked for.
constexpr std::chrono::milliseconds kHandOnHeldWait{300};
// How often the wait looks at the sources when none hands anything on.
constexpr std::chrono::milliseconds kLookEvery{50};

// What the server's word on a source behind the end decides.
enum class Verdict {
  kAwaited,        // its audio up to the end is on its way
  kEnded,          // its stream ended (its device or the server went)
  kSuspended,      // the server suspended its source: it played silence
  kWritesNothing,  // its source runs, and the server writes nothing into its stream
};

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
  // on, or by what the server says it is. How long the source has gone
  // without handing anything on never ends the wait: a loaded machine
  // holds a live source up for as long as it likes.
  bool Awaited() const { return Behind() && (HandingOn() || Decide() == Verdict::kAwaited); }
  // The server's word, in this order: an ended stream has nothing more; a
  // stream holding blocks not handed on has them; a suspended source played
  // silence; a sink that something plays into renders again, and its
  // monitor writes that into the stream, however far apart its bursts;
  // otherwise a running source writes within the time the server's own
  // latency figures allow (what its sink rendered ahead and renders at a
  // time, what the source holds, the stream's fragment), and one the
  // server was seen working through for longer than that without writing
  // has nothing to come. The stillness is counted only across the
  // server's prompt answers, so a server held up (which answers nothing
  // meanwhile, and then answers with figures from before the hold) is
  // waited for.
  Verdict Decide() const;
  // For the log: which rule decided, with the figures it went by.
  std::string Describe() const;
};

// Where silence standing in for a source behind the end runs to, in the
// source's own capture time (no silence when it is `capturedNs` or less):
// a source the server suspended, or runs and writes nothing into the
// stream (a source whose links were cut), gave silence up to the end, and
// so did a quiet device that never delivered anything; any other (its
// stream ended, or the longest wait ran out) stops at its last audio, but
// beside the other source's audio (`otherReachNs`, in this source's time;
// negative: no other source) so the mix keeps that one's time. Never past
// the end.
int64_t SilenceUntilNs(Verdict verdict, bool delivered, int64_t capturedNs, int64_t stopAtNs, int64_t otherReachNs);

// Nanoseconds of a steady-clock moment, as the recorder keeps moments.
inline int64_t SteadyNs(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Frames of `ns` nanoseconds of audio at `rate`, rounded up, without
// overflow for any length a recording can have (0 for none, saturated at
// the largest int64).
int64_t FramesIn(int64_t ns, int rate);

}  // namespace stop_catch_up
