/*
 * Sorts what is wrong with a decoded take into text lists, apart from what a known silence
 * explains. CheckTake scans the samples twice, for tones in 100 ms windows and for runs of zeros,
 * and places each finding by the times the sinks faltered. ExcuseToldSilence then reads the
 * missing-tone text back and moves entries on, so it runs after CheckTake and depends on its exact
 * spelling.
 */
#include "take_checks_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "support/audio/pulse_tools_helper.h"
#include "support/audio/server_zeros_tap_helper.h"

namespace audio_test {

namespace {

using Clock = std::chrono::steady_clock;

// A falter of what the sink played is matched to the recording within
// this: the reference's own time is an estimate from its latency.
constexpr auto kNear = std::chrono::milliseconds(500);

Clock::time_point At(Clock::time_point began, double seconds) {
  return began + std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
}

// Both ends are widened by kNear: for a window from 2.4 to 2.5 s, a quiet block at 2.0 s counts,
// one at 1.8 s does not.
bool FalteredNear(const std::vector<Clock::time_point>& quiet, Clock::time_point from, Clock::time_point to) {
  return std::any_of(quiet.begin(), quiet.end(),
                     [&](Clock::time_point q) { return q >= from - kNear && q <= to + kNear; });
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", s);
  return text;
}

}  // namespace

TakeFindings CheckTake(const DecodedFile& d, Clock::time_point began, const std::vector<PlayedTone>& tones,
                       double upTo) {
  TakeFindings found;
  const size_t end = upTo < 0 ? d.mono.size() : std::min(d.mono.size(), static_cast<size_t>(upTo * d.rate));
  std::vector<std::vector<Clock::time_point>> faltered;
  // Entry i belongs to tones[i]; played must not be null here.
  for (const PlayedTone& t : tones) faltered.push_back(t.played->QuietBlocks(1000, 0));

  // Every 100 ms window, the last one ending at the end.
  const size_t window = static_cast<size_t>(d.rate / 10);
  for (size_t i = 0; i < tones.size(); ++i) {
    // Also keeps end - window below from wrapping around, as both are unsigned.
    if (end < window) {
      found.missingTone += std::to_string(static_cast<int>(tones[i].frequency)) + "@all(shorter than a window) ";
      continue;
    }
    for (size_t from = 0;; from += window) {
      // The last window is pulled back to finish at the end, overlapping the one before: with
      // 10000 samples at 44100 Hz, windows of 4410 start at 0, 4410 and 5590.
      const size_t start = std::min(from, end - window);
      const std::vector<short> part(d.mono.begin() + static_cast<long>(start),
                                    d.mono.begin() + static_cast<long>(start + window));
      if (ToneInParts(part, d.rate, tones[i].frequency) < 1000) {
        const double s = static_cast<double>(start) / d.rate;
        const std::string what = std::to_string(static_cast<int>(tones[i].frequency)) + "@" + Seconds(s) + " ";
        // Only a falter of this tone's own sink excuses it.
        if (FalteredNear(faltered[i], At(began, s), At(began, s + 0.1))) found.excused += what;
        else found.missingTone += what;
      }
      if (start + window >= end) break;
    }
  }

  // Runs of exact zeros.
  for (size_t at = 0; at < end;) {
    if (d.mono[at] != 0) {
      ++at;
      continue;
    }
    size_t to = at;
    while (to < end && d.mono[to] == 0) ++to;
    const double from = static_cast<double>(at) / d.rate, length = static_cast<double>(to - at) / d.rate;
    // Counts runs too short to list and excused ones as well.
    found.longestZeroRun = std::max(found.longestZeroRun, length);
    if (length > 0.02) {
      // One sink still playing would keep the mix from being zero, so each of them must have
      // faltered nearby; with no tones nothing is excused.
      bool all = !tones.empty();
      for (const auto& q : faltered) all = all && FalteredNear(q, At(began, from), At(began, from + length));
      (all ? found.excused : found.zeroRuns) += "zeros@" + Seconds(from) + "+" + Seconds(length) + " ";
    }
    at = to;
  }
  return found;
}

double ToneInParts(const std::vector<short>& window, int rate, double frequency) {
  // At 44100 Hz a window of 4410 samples gives 4410 / 882 = 5 parts. The two max calls keep both
  // divisors above zero.
  const size_t parts = std::max<size_t>(1, window.size() / std::max(1, rate / 50));
  double sum = 0;
  for (size_t k = 0; k < parts; ++k)
    sum += ToneAmplitude(std::vector<short>(window.begin() + static_cast<long>(k * window.size() / parts),
                                            window.begin() + static_cast<long>((k + 1) * window.size() / parts)),
                         rate, frequency);
  return sum / static_cast<double>(parts);
}

std::string WindowsWithTone(const DecodedFile& d, double frequency, double before) {
  const size_t window = static_cast<size_t>(d.rate) / 20;
  std::string found;
  for (size_t from = 0; window > 0 && from + window <= d.mono.size(); from += window) {
    if (before >= 0 && static_cast<double>(from) / d.rate >= before) break;
    const std::vector<short> part(d.mono.begin() + static_cast<long>(from),
                                  d.mono.begin() + static_cast<long>(from + window));
    if (ToneAmplitude(part, d.rate, frequency) > 2000)
      found += std::to_string(static_cast<double>(from) / d.rate).substr(0, 6) + " ";
  }
  return found;
}

std::string DescribeToldSilence(const std::vector<COutputRecorder::FilledGap>& told) {
  std::string text;
  for (const COutputRecorder::FilledGap& gap : told) {
    char one[48];
    std::snprintf(one, sizeof one, "%.3f+%.0f ", gap.atSeconds, gap.seconds * 1000);
    text += one;
  }
  return text;
}

void ExcuseToldSilence(TakeFindings& found, const std::vector<COutputRecorder::FilledGap>& told,
                       const std::vector<SourceTone>& tones) {
  std::istringstream listed(found.missingTone);
  std::string kept;
  for (std::string window; listed >> window;) {
    const double hz = std::atof(window.c_str()), at = std::atof(window.c_str() + window.find('@') + 1);
    // Any overlap with the 100 ms window is enough: a gap at 1.0 s lasting 0.3 s explains the
    // window at 1.25 s, but not the one at 1.35 s.
    bool explained = false;
    for (const SourceTone& tone : tones)
      for (const COutputRecorder::FilledGap& gap : told)
        explained = explained || (tone.frequency == hz && gap.key == tone.key && gap.atSeconds < at + 0.1 &&
                                  at < gap.atSeconds + gap.seconds);
    if (explained) found.excused += window + "(the recorder's told silence) ";
    else kept += window + " ";
  }
  found.missingTone = kept;
  std::vector<double> lengths;
  for (const COutputRecorder::FilledGap& gap : told) lengths.push_back(gap.seconds);
  ExcuseTheServersZeros(found.zeroRuns, found.excused, lengths);
}

// A failed ASSERT returns from this function only, so the caller has to check for a fatal failure
// before it goes on.
void LoadTwoCoresWithTheServer(std::unique_ptr<test_support::BusyLoops>& load) {
  const cpu_set_t cores = test_support::TwoCoresOfThisProcess();
  ASSERT_TRUE(test_support::PinProcess(0, cores));
  const std::vector<int> servers = SoundServerPids();
  ASSERT_FALSE(servers.empty()) << "the sound server's process was not found";
  for (int pid : servers) EXPECT_TRUE(test_support::PinProcess(pid, cores)) << "server process " << pid;
  load = std::make_unique<test_support::BusyLoops>(4, cores);
  ASSERT_TRUE(WaitUntil([&] { return load->Pinned() == 4; }, std::chrono::seconds(10)));
}

}  // namespace audio_test
