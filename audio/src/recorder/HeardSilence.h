// How much silence the user hears in a recording where the recorder put
// silence for its sources (a gap the sound server left, a lead before a
// source's first audio): the time every source heard in the file was
// silent together, each moment counted once, within the file. Beside
// another source's audio a source's silence is not silence the user hears,
// and two sources silent over one stall are one stall, not two.
#pragma once

#include <cstdint>
#include <vector>

namespace heard_silence {

// Silence put in for one source: from `fromNs` to `toNs` on the recording's
// time (nanoseconds since the file's beginning).
struct Stretch {
  int key;
  int64_t fromNs, toNs;
};

// The nanoseconds in [0, `lengthNs`) at which every source in `heard` (one
// flag per source key, `keys` of them) had silence put in, counted only in
// runs of `shortestNs` or more. None when no source is heard.
int64_t SilentTogetherNs(const std::vector<Stretch>& stretches, const bool* heard, int keys, int64_t lengthNs,
                         int64_t shortestNs);

}  // namespace heard_silence
