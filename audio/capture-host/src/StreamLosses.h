// What a capture stream lost, counted by whose it was and told in the log:
// holes in the server's buffer, audio the server dropped because the stream
// was not read in time (the read index), and time its source never handed
// the stream (the write index against the server's clock). A server that
// was held up lost nothing by that: its answers after the hold are not
// taken for a loss, and the hold is told as one.
#pragma once

#include <pulse/pulseaudio.h>

#include <cstddef>

#include "Stream.h"

namespace capture_host {

// A hole of `bytes` the server left in the stream's buffer (it lost that
// audio); the caller hands silence on in its place.
void NoteServerHole(const Stream& st, size_t bytes);
// The server answered on the stream's indexes; `held`: the answer was held
// up with the server (its figures are from before the hold).
void NoteIndexAnswer(Stream& st, const pa_timing_info& timing, bool held, int64_t heldNs);
// A round of the loop that read the stream: one that came long after the
// last may have let the server's buffer for it overflow.
void NoteReadRound(Stream& st);

}  // namespace capture_host
