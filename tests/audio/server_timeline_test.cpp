// Where a stream's frames fall on the steady clock by the server's answers:
// an answer that places audio after it reached this process (a PipeWire
// server answering with the index of a cycle well before its answer) is
// held to when it came, while a real loss in the server still moves the
// stream on, and a monitor placed where its sink plays is left as the
// server says. Answers stamped when the server answered, with its audio
// written up to the end of its cycle (a PipeWire server's for a monitor),
// are early by up to a cycle: the latest of them stands, once a few rounds
// came, where their median steps on and off.
#include "capture-host/ServerTimeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

using capture_host::ServerTimeline;

namespace {

constexpr int kRate = 48000;
constexpr int64_t kMs = 1000000;

struct Case {
  const char* name;
  bool bounded;        // the server places the audio where it was captured
  int64_t staleMaxNs;  // answers late by up to this (the index of an earlier cycle)
  int64_t aheadNs;     // how far after its arrival the server rightly places the audio (a monitor's sink)
  int64_t lossAtNs;    // the server lost audio here (-1: none)
  int64_t lossNs;
  int64_t expectBeforeNs;  // the origin's distance from the truth before any loss, at most
  int64_t expectAfterNs;   // the same after it (the truth moved by the loss)
};

// Frames reach this process every 10 ms, 5 ms after they were captured
// (plus a sink's lead for a monitor); the server answers about once a
// second. Returns the origin's error at the end, and `before` at the loss.
int64_t Play(const Case& c, int64_t* before) {
  ServerTimeline timeline;
  timeline.Start(kRate);
  std::mt19937 draw(77);
  std::uniform_int_distribution<int64_t> stale(0, c.staleMaxNs);
  constexpr int64_t kOrigin = 1000 * kMs;  // frame 0 was captured here
  int64_t nextAnswer = kOrigin + 300 * kMs;
  *before = -1;
  for (int64_t t = kOrigin + 10 * kMs; t < kOrigin + 12000 * kMs; t += 10 * kMs) {
    const bool lost = c.lossAtNs >= 0 && t - kOrigin >= c.lossAtNs + c.lossNs;
    if (c.lossAtNs >= 0 && t - kOrigin >= c.lossAtNs && !lost) continue;  // nothing comes while the server loses it
    const int64_t origin = kOrigin + (lost ? c.lossNs : 0) + c.aheadNs;
    // Everything captured up to 5 ms ago has come.
    const int64_t frames = (t - 5 * kMs - origin + c.aheadNs) * kRate / 1000000000;
    timeline.Received(frames, t);
    if (t < nextAnswer) continue;
    // The answer: the frame read next (all received were read) was
    // captured when the server says, late by what its stale index lacks.
    const int64_t truth = origin + frames * 1000000000 / kRate;
    timeline.Note(frames, truth + stale(draw), c.bounded);
    nextAnswer = t + 600 * kMs + static_cast<int64_t>(draw() % 800) * kMs;
    if (c.lossAtNs >= 0 && t - kOrigin < c.lossAtNs) *before = timeline.OriginNs() - origin;
  }
  if (*before < 0) *before = timeline.OriginNs() - (kOrigin + c.aheadNs);
  return timeline.OriginNs() - (kOrigin + (c.lossAtNs >= 0 ? c.lossNs : 0) + c.aheadNs);
}

class ServerTimelineCases : public ::testing::TestWithParam<Case> {};

TEST_P(ServerTimelineCases, TheOriginStaysWithinWhatTheFramesArrivalAllows) {
  const Case c = GetParam();
  int64_t before = 0;
  const int64_t after = Play(c, &before);
  // Frames counted to the nanosecond two ways differ by one.
  constexpr int64_t kRounding = 1000;
  EXPECT_GE(before, -kRounding) << c.name << ": placed before it was captured";
  EXPECT_LE(before, c.expectBeforeNs + kRounding) << c.name << ": " << before / kMs << " ms late";
  EXPECT_GE(after, -kRounding) << c.name;
  EXPECT_LE(after, c.expectAfterNs + kRounding) << c.name << ": " << after / kMs << " ms late at the end";
}

// A frame comes at most 15 ms after its capture (5 ms, and a round of
// 10 ms), and the bound allows 1 ms for moving the server's clock.
constexpr int64_t kArrival = 16 * kMs;

INSTANTIATE_TEST_SUITE_P(Answers, ServerTimelineCases,
                         ::testing::Values(
                             // A PipeWire quantum of 8192 frames: answers up to 170 ms late are
                             // held to the frames' arrival.
                             Case{"StaleAnswersHeldToArrival", true, 170 * kMs, 0, -1, 0, kArrival, kArrival},
                             // Answers that are right stay as they are.
                             Case{"PromptAnswers", true, 0, 0, -1, 0, 0, 0},
                             // The server lost 400 ms: the audio after it came that much later,
                             // and the stream moves on by it once the answers show it.
                             Case{"ARealLossMovesItOn", true, 30 * kMs, 0, 5000 * kMs, 400 * kMs, kArrival, kArrival},
                             // A monitor placed where its sink plays it, 200 ms after it came:
                             // nothing bounds it by its arrival.
                             Case{"AMonitorAheadOfItsArrival", false, 0, 200 * kMs, -1, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Without the bound the same stale answers leave the stream placed late by
// tens of milliseconds, which the recorder would read as audio the server
// never handed on: the bound is what keeps it.
TEST(ServerTimeline, StaleAnswersTakenAsTheyStandPlaceTheStreamLate) {
  int64_t before = 0;
  const int64_t after = Play(Case{"Unbounded", false, 170 * kMs, 0, -1, 0, 0, 0}, &before);
  EXPECT_GT(after, 30 * kMs);
}

TEST(ServerTimeline, TheLastLateAnswerIsMeasured) {
  ServerTimeline timeline;
  timeline.Start(kRate);
  timeline.Received(kRate, 2000 * kMs);  // one second of frames, the last came at 2 s
  timeline.Note(kRate, 2100 * kMs, true);
  EXPECT_NEAR(static_cast<double>(timeline.LastLateNs()), 100.0 * kMs, 2.0 * kMs);
  EXPECT_LE(timeline.MomentOf(kRate - 1), 2001 * kMs + 1000);
  timeline.Note(kRate, 1990 * kMs, true);
  EXPECT_EQ(timeline.LastLateNs(), 0);
}

// A server that writes a monitor's audio a cycle at a time, at the cycle's
// start and up to its end, and stamps its answers when it answers: each
// answer places the audio early by what is left of the cycle. A stop asks
// several times within a few milliseconds. Returns each origin the
// timeline held, less the truth, from the first at which it was placeable.
struct Held {
  std::vector<int64_t> errors;
  int answersBeforePlaceable = 0;
};

Held AnswerAtCycles(ServerTimeline::Stamp stamp, int64_t lossAtNs = -1, int64_t lossNs = 0) {
  constexpr int64_t kCycleFrames = 2048;  // 42.7 ms at 48 kHz, as a PipeWire server wrote a monitor's
  ServerTimeline timeline;
  timeline.Start(kRate);
  std::mt19937 draw(5);
  constexpr int64_t kOrigin = 1000 * kMs;
  Held held;
  for (int64_t t = kOrigin + 300 * kMs; t < kOrigin + 60000 * kMs;) {
    const bool lost = lossAtNs >= 0 && t - kOrigin >= lossAtNs;
    const int64_t origin = kOrigin + (lost ? lossNs : 0);
    const int runs = draw() % 3 == 0 ? 4 : 1;
    for (int i = 0; i < runs; ++i, t += kMs) {
      const int64_t cycles = (t - origin) * kRate / 1000000000 / kCycleFrames + 1;
      timeline.Note(cycles * kCycleFrames, t, false, stamp, t);
      if (timeline.Placeable()) held.errors.push_back(timeline.OriginNs() - origin);
      else ++held.answersBeforePlaceable;
    }
    t += 100 * kMs + static_cast<int64_t>(draw() % 1300) * kMs;
  }
  return held;
}

int ForwardStepsTakenAsGaps(const std::vector<int64_t>& errors) {
  // The recorder keeps a step of 15 ms or more as audio the server never
  // handed on.
  int steps = 0;
  for (size_t i = 1; i < errors.size(); ++i) steps += errors[i] - errors[i - 1] >= 15 * kMs;
  return steps;
}

TEST(ServerTimeline, AnswersStampedWhenAnsweredStandAtTheLatestOfTheirCycles) {
  const Held median = AnswerAtCycles(ServerTimeline::Stamp::kCaptured);
  const Held latest = AnswerAtCycles(ServerTimeline::Stamp::kAnswered);
  std::printf("[ figures ] forward steps of 15 ms or more: median %d, latest %d\n",
              ForwardStepsTakenAsGaps(median.errors), ForwardStepsTakenAsGaps(latest.errors));
  // Taken as stamped when captured, the median of such answers steps on
  // and off, and stands early; the latest of them stays within a little
  // of the truth and never after it.
  EXPECT_GT(ForwardStepsTakenAsGaps(median.errors), 0);
  EXPECT_EQ(ForwardStepsTakenAsGaps(latest.errors), 0);
  EXPECT_GE(latest.answersBeforePlaceable, static_cast<int>(ServerTimeline::kRoundsToPlace) - 1);
  ASSERT_FALSE(latest.errors.empty());
  for (size_t i = 0; i < latest.errors.size(); ++i) {
    EXPECT_LE(latest.errors[i], 1000) << "answer " << i << ": placed after it was captured";
    EXPECT_GT(latest.errors[i], -15 * kMs) << "answer " << i << ": placed that much early";
  }
}

TEST(ServerTimeline, AnswersStampedWhenAnsweredFollowARealLossAtOnce) {
  // 400 ms lost 30 s in: the first answer after it moves the stream on.
  const Held held = AnswerAtCycles(ServerTimeline::Stamp::kAnswered, 30000 * kMs, 400 * kMs);
  ASSERT_FALSE(held.errors.empty());
  int late = 0;
  for (const int64_t e : held.errors) late += e < -100 * kMs;
  EXPECT_EQ(late, 0) << "answers placed the stream before the loss had moved it on";
  EXPECT_LE(held.errors.back(), 1000);
  EXPECT_GT(held.errors.back(), -15 * kMs);
}

}  // namespace
