// Finding audio a server lost before it reached a stream, from its write
// index against its clock: a loss is found once, with its length, while a
// cycle's phase, a late answer, a slow sound card and a suspension are not
// taken for one.
#include "capture-host/MissingTimeWatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using capture_host::MissingTimeWatch;

namespace {

// A source that hands its stream audio a cycle at a time, sampled at
// random moments about a second apart, as the capture host asks.
struct Scenario {
  const char* name;
  int64_t cycleUs;        // the server's quantum or block
  double audioPerSecond;  // below 1: a sound card slower than the server's clock
  int64_t lossAtUs;       // -1: none
  int64_t lossUs;         // audio lost there
  double lateAnswers;     // share of answers whose index lags by up to lateUs more
  int64_t lateUs;
  int64_t expectedUs;  // what the watch should find in all
};

int64_t Play(const Scenario& s, int64_t runUs, std::vector<int64_t>* found = nullptr) {
  MissingTimeWatch watch;
  std::mt19937 draw(1234);
  std::uniform_int_distribution<int64_t> gap(600000, 1400000);
  std::uniform_real_distribution<double> unit(0, 1);
  int64_t total = 0;
  for (int64_t t = 5000000; t < runUs; t += gap(draw)) {
    // The server's accounting at its answer, now and then behind.
    int64_t seen = t;
    if (unit(draw) < s.lateAnswers) seen -= static_cast<int64_t>(unit(draw) * s.lateUs);
    int64_t delivered = static_cast<int64_t>(seen * s.audioPerSecond) / s.cycleUs * s.cycleUs;
    if (s.lossAtUs >= 0 && seen >= s.lossAtUs) delivered -= s.lossUs;
    const int64_t lost = watch.Sample(t, delivered);
    if (lost > 0 && found) found->push_back(lost);
    total += lost;
  }
  return total;
}

TEST(MissingTimeWatch, FindsWhatWasLostOnceAndNothingElse) {
  const int64_t quantum = 2048 * 1000000LL / 48000;  // 42.67 ms
  const Scenario scenarios[] = {
      {"a steady quantum", quantum, 1.0, -1, 0, 0, 0, 0},
      {"a quantum lost", quantum, 1.0, 100000000, quantum, 0, 0, quantum},
      {"two quanta lost at once", quantum, 1.0, 200000000, 2 * quantum, 0, 0, 2 * quantum},
      {"100-ms blocks", 100000, 1.0, -1, 0, 0, 0, 0},
      {"a full buffer dropped 2 s of 100-ms blocks", 100000, 1.0, 100000000, 2000000, 0, 0, 2000000},
      {"a card 100 ppm slower than the server's clock", quantum, 0.9999, -1, 0, 0, 0, 0},
      {"answers now and then 30 ms behind", quantum, 1.0, -1, 0, 0.1, 30000, 0},
      {"a quantum lost among late answers", quantum, 1.0, 300000000, quantum, 0.1, 30000, quantum},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    std::vector<int64_t> found;
    const int64_t total = Play(s, 600000000, &found);  // ten minutes
    if (s.expectedUs == 0) {
      EXPECT_EQ(total, 0);
    } else {
      // Once, and its length within half a cycle.
      EXPECT_EQ(found.size(), 1u);
      EXPECT_NEAR(static_cast<double>(total), static_cast<double>(s.expectedUs), s.cycleUs / 2.0);
    }
  }
}

TEST(MissingTimeWatch, TimeWhileSuspendedIsNotALoss) {
  const int64_t cycle = 42667;
  MissingTimeWatch watch;
  std::mt19937 draw(99);
  std::uniform_int_distribution<int64_t> gap(600000, 1400000);
  int64_t handedOn = 0, t = 0, total = 0;
  // The source runs from now for `length`, handing on a cycle at a time.
  auto play = [&](int64_t length) {
    const int64_t from = t;
    for (; t < from + length; t += gap(draw)) total += watch.Sample(t, handedOn + (t - from) / cycle * cycle);
    handedOn += (t - from) / cycle * cycle;
  };
  play(60000000);
  // Suspended for half a minute: nothing handed on meanwhile.
  watch.Reset();
  t += 30000000;
  play(60000000);
  EXPECT_EQ(total, 0);
}

}  // namespace
