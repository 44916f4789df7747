// How much silence a recording's end tells of, from the silence the
// recorder put in for each source: the time every source heard was silent
// together, each moment once, within the file, in runs a user hears.
#include "HeardSilence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using heard_silence::SilentTogetherNs;
using heard_silence::Stretch;

namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kShortest = 50 * kMs;

struct Case {
  std::string name;
  std::vector<Stretch> stretches;
  bool microphone, systemSound;  // heard: the source brought audio of its own
  int64_t lengthNs;
  int64_t toldNs;
};

class SilentTogether : public ::testing::TestWithParam<Case> {};

TEST_P(SilentTogether, IsTheTimeEverySourceHeardWasSilentOnce) {
  const Case& c = GetParam();
  const bool heard[2] = {c.microphone, c.systemSound};
  EXPECT_EQ(SilentTogetherNs(c.stretches, heard, 2, c.lengthNs, kShortest), c.toldNs);
}

// A stall of the server: both sources' gaps over nearly the same time.
const std::vector<Stretch> kStall = {{0, 3000 * kMs, 7000 * kMs}, {1, 3010 * kMs, 7030 * kMs}};

INSTANTIATE_TEST_SUITE_P(
    Stretches, SilentTogether,
    ::testing::Values(
        // One stall of both sources is one stall, not the sum of two gaps.
        Case{"BothStalledTogether", kStall, true, true, 10000 * kMs, 3990 * kMs},
        // A source that brought nothing of its own is silent all through:
        // the other's gaps are what the user hears.
        Case{"BesideASourceThatBroughtNothing", kStall, false, true, 10000 * kMs, 4020 * kMs},
        Case{"OneSourceAlone",
             {{1, 1000 * kMs, 1400 * kMs}, {1, 2000 * kMs, 2300 * kMs}},
             false,
             true,
             10000 * kMs,
             700 * kMs},
        // Beside the other source's audio, a gap is not silence heard.
        Case{"OneSourcesGapBesideTheOthersAudio", {{0, 1000 * kMs, 2000 * kMs}}, true, true, 10000 * kMs, 0},
        // A lead before a source's first audio counts as any silence.
        Case{"ALeadAndAGapOverlapping",
             {{0, 0, 1500 * kMs}, {1, 1000 * kMs, 3000 * kMs}},
             true,
             true,
             10000 * kMs,
             500 * kMs},
        // One source's stretches that overlap (a lead listed in two parts,
        // a gap inside it) are counted once.
        Case{"OverlapsOfOneSource",
             {{0, 0, 600 * kMs}, {0, 500 * kMs, 900 * kMs}, {0, 600 * kMs, 700 * kMs}},
             true,
             false,
             10000 * kMs,
             900 * kMs},
        // Only what lies in the file: a gap running past the stop, or
        // placed before the beginning.
        Case{"CutAtTheFilesEnds",
             {{1, -200 * kMs, 300 * kMs}, {1, 9800 * kMs, 11000 * kMs}},
             false,
             true,
             10000 * kMs,
             500 * kMs},
        // Runs too short to hear are not told; they do not add up either.
        Case{"ShortRunsUntold",
             {{0, 100 * kMs, 140 * kMs}, {1, 100 * kMs, 160 * kMs}, {0, 1000 * kMs, 1049 * kMs}},
             true,
             true,
             10000 * kMs,
             0},
        Case{"NoSourceHeard", kStall, false, false, 10000 * kMs, 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
