// Which of a sound server's answers on a stream's write index count: the
// index stands still only across prompt answers, so that a server held up
// (which answers nothing meanwhile, then answers the questions that waited
// all at once with its index from before the hold) is not taken for a
// source that writes nothing; and the server vouches only for moments it
// answered a question about promptly.
#include "capture-host/AnswerRounds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using capture_host::AnswerRounds;

namespace {

constexpr int64_t kMs = 1000000;

struct Step {
  char what;  // 'q': a question asked; 'a': the oldest answered, with `index`; 's': the stream starts
  int64_t atMs;
  int64_t index = 0;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  int64_t stillMs;
  bool written;
  int64_t vouchedMs;  // -1: none
};

// `n` questions 250 ms apart from `fromMs`, each answered 100 ms later
// with an index of 0.
std::vector<Step> SteadilyLate(int n, int64_t fromMs) {
  std::vector<Step> steps;
  for (int i = 0; i < n; ++i) {
    steps.push_back({'q', fromMs + 250 * i});
    steps.push_back({'a', fromMs + 250 * i + 100, 0});
  }
  return steps;
}

std::vector<Step> Then(std::vector<Step> first, const std::vector<Step>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

class Rounds : public ::testing::TestWithParam<Case> {};

TEST_P(Rounds, StillnessAndVouchingCountOnlyPromptAnswers) {
  const Case& c = GetParam();
  AnswerRounds rounds;
  // Times on a clock far from zero, as the steady clock's are.
  const int64_t base = 1000000 * kMs;
  rounds.Start(base);
  for (const Step& s : c.steps) {
    const int64_t at = base + s.atMs * kMs;
    if (s.what == 'q') rounds.Ask(at);
    if (s.what == 'a') rounds.Answer(at, s.index);
    if (s.what == 's') rounds.Start(at);
  }
  EXPECT_EQ(rounds.StillNs() / kMs, c.stillMs);
  EXPECT_EQ(rounds.Written(), c.written);
  EXPECT_EQ(rounds.VouchedAtNs() == 0 ? -1 : (rounds.VouchedAtNs() - base) / kMs, c.vouchedMs);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Rounds,
    ::testing::Values(
        Case{"PromptAnswersOnAStillIndexCountFromTheStart",
             {{'q', 100}, {'a', 101, 0}, {'q', 600}, {'a', 601, 0}, {'q', 1100}, {'a', 1101, 0}},
             1100,
             false,
             1100},
        Case{"AWriteStartsTheStillnessAfresh",
             {{'q', 100}, {'a', 101, 0}, {'q', 1100}, {'a', 1101, 4800}, {'q', 1600}, {'a', 1601, 4800}},
             500,
             true,
             1600},
        // Held up from 120 ms to 3200 ms: the three questions asked before
        // and meanwhile are answered at once on resuming, with the index from
        // before the hold, and so is the first asked after; only the time
        // between two prompt answers after it counts (50 ms), not the 3 s.
        Case{"AHoldAndTheStaleAnswersAfterItAreNotStillness",
             {{'q', 100},
              {'a', 101, 960},
              {'q', 150},
              {'q', 1150},
              {'q', 2150},
              {'a', 3200, 960},
              {'a', 3200, 960},
              {'a', 3200, 960},
              {'q', 3210},
              {'a', 3211, 960},
              {'q', 3260},
              {'a', 3261, 960}},
             50,
             true,
             3260},
        Case{"AServerThatNeverAnswersVouchesForNothing", {{'q', 100}, {'q', 600}, {'q', 1100}}, 0, false, -1},
        // A loaded server answering each question 40 ms late, the questions
        // 50 ms apart: none prompt, so no stillness is taken from them.
        Case{"SlowAnswersAreNotTakenForStillness",
             {{'q', 0}, {'a', 40, 0}, {'q', 50}, {'a', 90, 0}, {'q', 100}, {'a', 140, 0}, {'q', 150}, {'a', 190, 0}},
             0,
             false,
             -1},
        // A server on a loaded machine answering every question 100 ms
        // late, the questions 250 ms apart: once eight answers tell its
        // pace, its answers count (the 9th on: three spans of 250 ms).
        Case{"ASteadilyLateServerIsJudgedByItsOwnPace", SteadilyLate(12, 0), 750, false, 2750},
        // The same server held up from 3000 to 6000 ms: its eight answers
        // then stand far above its pace, and only the span between the two
        // prompt answers after it counts.
        Case{
            "AHoldStandsOutFromALateServersPace",
            Then(SteadilyLate(12, 0), {{'q', 3000},    {'q', 3250},    {'q', 3500},    {'q', 3750},    {'q', 4000},
                                       {'q', 4250},    {'q', 4500},    {'q', 4750},    {'a', 6000, 0}, {'a', 6000, 0},
                                       {'a', 6000, 0}, {'a', 6000, 0}, {'a', 6000, 0}, {'a', 6000, 0}, {'a', 6000, 0},
                                       {'a', 6000, 0}, {'q', 6010},    {'a', 6110, 0}, {'q', 6260},    {'a', 6360, 0}}),
            1000, false, 6260},
        // Answers 5 ms after questions a second apart are prompt.
        Case{"AnswersPromptForTheirSpacingCount",
             {{'q', 1000}, {'a', 1005, 0}, {'q', 2000}, {'a', 2005, 0}},
             2000,
             false,
             2000},
        Case{"AnAnswerNobodyAskedForVouchesForNothing", {{'a', 500, 0}, {'a', 900, 0}}, 0, false, -1},
        // A question asked before the stream started again is answered after
        // it: it says nothing of the new start.
        Case{"QuestionsFromBeforeAStartSayNothingOfIt",
             {{'q', 100}, {'s', 200}, {'a', 201, 0}, {'q', 300}, {'a', 301, 0}},
             100,
             false,
             300}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(RoundsAsked, AServerLeavingQuestionsUnansweredIsNotAskedMore) {
  AnswerRounds rounds;
  rounds.Start(kMs);
  size_t asked = 0;
  for (int i = 0; i < 20; ++i) asked += rounds.Ask((2 + i) * kMs) ? 1 : 0;
  EXPECT_EQ(asked, AnswerRounds::kMostOutstanding);
  EXPECT_EQ(rounds.WaitingNs(30 * kMs), 28 * kMs);
  rounds.Answer(31 * kMs, 0);
  EXPECT_TRUE(rounds.LastHeld()) << "an answer 29 ms after its question, 1 ms after the one before it";
  EXPECT_TRUE(rounds.CanAsk());
}

}  // namespace
