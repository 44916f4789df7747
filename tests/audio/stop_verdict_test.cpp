// What the end of a recording decides about a source behind it, from the
// sound server's word on the source's stream: whether its audio up to the
// end is still on its way, and how far silence stands in for it when not.
#include "StopCatchUp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using stop_catch_up::SourceView;
using stop_catch_up::Verdict;
using State = capture_host::StreamDelivery::State;

namespace {

constexpr int64_t kMs = 1000000;

// A source 850 ms behind the end, quiet for 900 ms, whose server answered
// 20 ms ago: each case changes what the server says.
SourceView Behind() {
  SourceView v;
  v.open = true;
  v.capturedNs = 2150 * kMs;
  v.stopAtNs = 3000 * kMs;
  v.delivered = true;
  v.quietForNs = 900 * kMs;
  v.server.state = State::kRunning;
  v.server.sinceAnswerMs = 20;
  v.server.sourceKnown = true;
  v.server.monitor = true;
  v.server.writeDueMs = 4200;
  return v;
}

struct Case {
  const char* name;
  void (*change)(SourceView&);
  Verdict verdict;
  bool awaited;
};

class StopVerdict : public ::testing::TestWithParam<Case> {};

TEST_P(StopVerdict, TheServersWordDecides) {
  SourceView v = Behind();
  GetParam().change(v);
  EXPECT_EQ(static_cast<int>(v.Decide()), static_cast<int>(GetParam().verdict)) << v.Describe();
  EXPECT_EQ(v.Awaited(), GetParam().awaited) << v.Describe();
  EXPECT_FALSE(v.Describe().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sources, StopVerdict,
    ::testing::Values(
        // A player at the default latency: its sink renders seconds apart,
        // and a new stream on the sink's monitor waits that long for its
        // first audio, however long the server's index has stood.
        Case{"AMonitorOfASinkPlayedIntoIsAwaitedHoweverLongItsIndexStood",
             [](SourceView& v) {
               v.delivered = false;
               v.server.fedBy = 1;
               v.server.indexStillMs = 3600;
               v.server.writeDueMs = 400;
             },
             Verdict::kAwaited, true},
        Case{"ARunningSourceIsAwaitedWithinItsLatencyFigures",
             [](SourceView& v) {
               v.delivered = false;
               v.server.indexStillMs = 1200;
             },
             Verdict::kAwaited, true},
        Case{"ARunningSourceStillLongerThanItsFiguresAllowWritesNothing",
             [](SourceView& v) { v.server.indexStillMs = 4200; }, Verdict::kWritesNothing, false},
        // Held up: no prompt answer since the hold, so its stillness did not
        // grow, and a question waits.
        Case{"AServerHeldUpIsAwaited",
             [](SourceView& v) {
               v.server.indexStillMs = 100;
               v.server.sinceAnswerMs = 4000;
               v.server.waitingMs = 3950;
             },
             Verdict::kAwaited, true},
        Case{"UntilTheServerSaysWhatItsSourceDoesItIsAwaited",
             [](SourceView& v) {
               v.server.sourceKnown = false;
               v.server.indexStillMs = 9000;
             },
             Verdict::kAwaited, true},
        Case{"ASuspendedSourceIsNotAwaited", [](SourceView& v) { v.server.state = State::kSuspended; },
             Verdict::kSuspended, false},
        Case{"ASuspendedSourceWhoseStreamHoldsBlocksIsAwaitedForThem",
             [](SourceView& v) {
               v.server.state = State::kSuspended;
               v.server.holdsBlocks = true;
             },
             Verdict::kAwaited, true},
        Case{"AnEndedStreamIsNotAwaitedThoughItsSinkIsPlayedInto",
             [](SourceView& v) {
               v.server.state = State::kEnded;
               v.server.fedBy = 2;
             },
             Verdict::kEnded, false},
        Case{"ALostStreamIsNotAwaited", [](SourceView& v) { v.lost = true; }, Verdict::kEnded, false},
        Case{"ASourceHandingAudioOnIsAwaitedWhateverTheServerSays",
             [](SourceView& v) {
               v.server.state = State::kEnded;
               v.quietForNs = 100 * kMs;
             },
             Verdict::kEnded, true},
        Case{"ASourceNotBehindIsNotAwaited",
             [](SourceView& v) {
               v.capturedNs = v.stopAtNs;
               v.server.fedBy = 1;
             },
             Verdict::kAwaited, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

struct Pad {
  const char* name;
  Verdict verdict;
  bool delivered;
  int64_t capturedMs, stopAtMs, otherReachMs;  // otherReachMs -1: no other source
  int64_t untilMs;
};

class SilenceFor : public ::testing::TestWithParam<Pad> {};

TEST_P(SilenceFor, RunsOnlyAsFarAsTheServersWordAllows) {
  const Pad& p = GetParam();
  const int64_t until = stop_catch_up::SilenceUntilNs(p.verdict, p.delivered, p.capturedMs * kMs, p.stopAtMs * kMs,
                                                      p.otherReachMs < 0 ? -1 : p.otherReachMs * kMs);
  EXPECT_EQ(until / kMs, p.untilMs);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SilenceFor,
    ::testing::Values(
        // The sink suspended 1.5 s before the stop: it played silence.
        Pad{"ASuspendedSourceRunsToTheEnd", Verdict::kSuspended, true, 1500, 3000, -1, 3000},
        Pad{"ASuspendedSourceAheadOfTheEndGetsNothing", Verdict::kSuspended, true, 3100, 3000, -1, 3100},
        Pad{"ARemovedSinkAloneEndsAtItsLastAudio", Verdict::kEnded, true, 1500, 3000, -1, 1500},
        Pad{"ARemovedSinkThatNeverDeliveredGetsNoSilence", Verdict::kEnded, false, 0, 3000, -1, 0},
        Pad{"ARemovedSinkRunsBesideTheOtherSourcesAudio", Verdict::kEnded, true, 1500, 3000, 2500, 2500},
        Pad{"AQuietDeviceRunsToTheEnd", Verdict::kWritesNothing, false, 0, 3000, -1, 3000},
        // Its links cut: the server runs it and writes nothing, silence.
        Pad{"ASourceTheServerWritesNothingForRunsToTheEnd", Verdict::kWritesNothing, true, 1500, 3000, -1, 3000},
        Pad{"BesideTheOtherSourceNeverPastTheEnd", Verdict::kEnded, true, 1500, 3000, 5000, 3000},
        // The longest wait ran out on a source still awaited (a server held
        // up for longer): nothing is made up past its audio when alone.
        Pad{"ASourceStillAwaitedAtTheLongestWaitEndsAtItsAudio", Verdict::kAwaited, true, 2500, 3000, -1, 2500}),
    [](const ::testing::TestParamInfo<Pad>& info) { return std::string(info.param.name); });

}  // namespace
