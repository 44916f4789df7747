// The content of a short recording of tones that played throughout,
// checked against what the sinks really played: a tone in every 100 ms
// window and no run of digital silence, except where the sink's own
// capture beside the recorder (a MonitorReference) shows the player
// faltered, as a loaded machine's player does.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "audio/OutputRecorder.h"
#include "support/audio/decoded_file_helper.h"
#include "support/CpuLoad.h"
#include "support/audio/monitor_reference_helper.h"

namespace audio_test {

struct PlayedTone {
  double frequency = 0;
  const MonitorReference* played = nullptr;  // what its sink played
};

struct TakeFindings {
  // Windows of the file without a tone its sink played then: "<Hz>@<s> ".
  std::string missingTone;
  // Runs of exact zeros longer than 20 ms, by where they start and how
  // long they are, that no falter of every sink explains: "<s>+<s> ".
  std::string zeroRuns;
  // What the falters of the sinks explain, for the figures.
  std::string excused;
  double longestZeroRun = 0;  // seconds
};

// The file `d` of a take whose first sample was captured at `began`, up to
// `upTo` seconds into it (its whole length when negative).
TakeFindings CheckTake(const DecodedFile& d, std::chrono::steady_clock::time_point began,
                       const std::vector<PlayedTone>& tones, double upTo = -1);

// The amplitude of the tone of `frequency` in `window`, as the mean of its
// 20 ms parts'. A loaded server drops a few milliseconds of a client's
// audio now and then (every client of that server alike), and the tone's
// phase jumps there: measured over a whole 100 ms window at once, the
// parts on either side of a jump cancel each other, and a window that
// holds the tone throughout can measure as silent. This judges whether
// the tone is there; what was lost shows in the zeros and the length.
double ToneInParts(const std::vector<short>& window, int rate, double frequency);

// The 50 ms windows of the file `d` that hold a tone of `frequency`, by
// where each begins ("<s> "): a tone that should not be there. Only the
// windows that begin before `before` seconds when it is not negative.
std::string WindowsWithTone(const DecodedFile& d, double frequency, double before = -1);

// Which source of the recorder (0 microphone, 1 system sound) played the
// tone of `frequency` in a take.
struct SourceTone {
  double frequency = 0;
  int key = 0;
};

// Moves what silence the recorder told of explains (`told`, its
// FilledGaps of the take: before a source's first audio, and where the
// server handed it nothing on) to `found.excused`: the windows of
// `found.missingTone` whose tone's source (`tones`) was silent there for
// any part of the window, and each run of `found.zeroRuns` that one of
// those silences at least as long accounts for. The silence is the
// recorder's word, logged and told: a take checks the file's length
// against its keys as well, which a silence that was not there would
// lengthen.
void ExcuseToldSilence(TakeFindings& found, const std::vector<COutputRecorder::FilledGap>& told,
                       const std::vector<SourceTone>& tones);

// The silence the recorder told of, for the figures: "<s>+<ms> " each,
// where in the file it stands and how long it is.
std::string DescribeToldSilence(const std::vector<COutputRecorder::FilledGap>& told);

// A loaded machine: this process (the recorder, the players) and the sound
// server on two cores, with four busy loops beside them in `load`. Fails
// the test (fatally) where it cannot be set up.
void LoadTwoCoresWithTheServer(std::unique_ptr<test_support::BusyLoops>& load);

}  // namespace audio_test
