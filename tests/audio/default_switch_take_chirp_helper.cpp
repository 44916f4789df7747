/*
 * Plays a rising tone into PulseAudio and turns recordings of it back into times in that tone.
 * OnWritable synthesises frames from the running counter n_ on the mainloop thread, while the
 * constructor waits for the connection. HeardPositions inverts the same pitch formula over short
 * windows, giving pairs of capture time and stream time. The comparisons work on those pairs
 * alone: MissingFromFile by millisecond coverage, RepeatedIn by neighbouring pairs, PlayedAt by
 * lookup.
 */
#include "default_switch_take_chirp_helper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace audio_test {

namespace {
// The pitch rises linearly from kLowHz by kHzPerSecond.
constexpr double kLowHz = 300;
// Synthesis and analysis share this slope: at 24 s the pitch is 300 + 150 * 24 = 3900 Hz.
constexpr double kHzPerSecond = 150;
constexpr double kAmplitude = 0.3;

// Which milliseconds of the player's stream a capture holds.
std::vector<bool> Covered(const std::vector<Heard>& heard) {
  // The size is fixed at 24001 slots whatever was heard, so MissingFromFile can index several of
  // these maps together.
  std::vector<bool> covered(static_cast<size_t>(kChirpSeconds * 1000) + 1, false);
  // A position of 1.000 s marks 996 to 1004 ms. Estimates can fall outside the chirp, hence the
  // bounds check.
  for (const Heard& h : heard)
    for (long ms = std::lround(h.position * 1000 - 4); ms <= std::lround(h.position * 1000 + 4); ++ms)
      if (ms >= 0 && ms < static_cast<long>(covered.size())) covered[static_cast<size_t>(ms)] = true;
  return covered;
}
}  // namespace

ChirpPlayer::ChirpPlayer(const char* sink, double fromSeconds, bool pinned)
    : n_(std::lround(fromSeconds * kChirpRate)) {
  loop_ = pa_threaded_mainloop_new();
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "chirp");
  pa_context_set_state_callback(context_, &ChirpPlayer::OnState, this);
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0 || pa_threaded_mainloop_start(loop_) < 0)
    return;
  // Callbacks run on the loop thread under this lock, and waiting releases it, so no state change
  // slips between a check and its wait.
  pa_threaded_mainloop_lock(loop_);
  // A failed or terminated context also ends the wait, so the state is tested again below.
  while (pa_context_get_state(context_) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
    pa_threaded_mainloop_wait(loop_);
  if (pa_context_get_state(context_) == PA_CONTEXT_READY) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kChirpRate, 2};
    stream_ = pa_stream_new(context_, "chirp", &spec, nullptr);
    pa_stream_set_state_callback(stream_, &ChirpPlayer::OnStreamState, this);
    pa_stream_set_write_callback(stream_, &ChirpPlayer::OnWritable, this);
    const auto flags = pinned ? PA_STREAM_DONT_MOVE : PA_STREAM_NOFLAGS;
    if (pa_stream_connect_playback(stream_, sink, nullptr, flags, nullptr, nullptr) == 0)
      while (pa_stream_get_state(stream_) == PA_STREAM_CREATING) pa_threaded_mainloop_wait(loop_);
    started_ = pa_stream_get_state(stream_) == PA_STREAM_READY;
  }
  pa_threaded_mainloop_unlock(loop_);
}

ChirpPlayer::~ChirpPlayer() {
  if (!loop_) return;
  // Stopping joins the loop thread, so no callback can touch this object during the teardown. It
  // must be called without the lock. The loop is freed last because disconnecting can still signal
  // it through OnState.
  pa_threaded_mainloop_stop(loop_);
  if (stream_) {
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  pa_threaded_mainloop_free(loop_);
}
void ChirpPlayer::OnState(pa_context*, void* self) {
  pa_threaded_mainloop_signal(static_cast<ChirpPlayer*>(self)->loop_, 0);
}
void ChirpPlayer::OnStreamState(pa_stream*, void* self) {
  pa_threaded_mainloop_signal(static_cast<ChirpPlayer*>(self)->loop_, 0);
}
void ChirpPlayer::OnWritable(pa_stream* stream, size_t bytes, void* user) {
  auto* self = static_cast<ChirpPlayer*>(user);
  const long end = std::lround(kChirpSeconds * kChirpRate);
  // A stereo 16-bit frame takes 4 bytes, so a request for 19200 bytes is 4800 frames, or 100 ms.
  // Past the chirp's end nothing is written.
  const long count = std::min<long>(static_cast<long>(bytes / 4), end - self->n_);
  if (count <= 0) return;
  std::vector<int16_t> chunk(static_cast<size_t>(count) * 2);
  for (long i = 0; i < count; ++i, ++self->n_) {
    const double t = static_cast<double>(self->n_) / kChirpRate;
    // Phase is the integral of the pitch, hence the division by 2; without it the pitch would
    // climb twice as fast.
    const double phase = 2 * M_PI * (kLowHz * t + kHzPerSecond * t * t / 2);
    const auto v = static_cast<int16_t>(std::lround(kAmplitude * 32767 * std::sin(phase)));
    chunk[static_cast<size_t>(i) * 2] = chunk[static_cast<size_t>(i) * 2 + 1] = v;
  }
  // With no free callback PulseAudio copies the data, so the local chunk may go.
  pa_stream_write(stream, chunk.data(), chunk.size() * sizeof(int16_t), nullptr, 0, PA_SEEK_RELATIVE);
}

std::vector<Heard> HeardPositions(const std::vector<short>& mono, int rate) {
  std::vector<Heard> heard;
  const size_t window = static_cast<size_t>(rate / 100), step = static_cast<size_t>(rate / 500);
  std::vector<double> crossings;
  for (size_t from = 0; from + window <= mono.size(); from += step) {
    crossings.clear();
    double energy = 0;
    for (size_t i = from; i < from + window; ++i) {
      energy += static_cast<double>(mono[i]) * mono[i];
      if (i + 1 < from + window && (mono[i] < 0) != (mono[i + 1] < 0)) {
        const double a = mono[i], b = mono[i + 1];
        // Interpolates between samples: 300 at index 10 and -100 at 11 cross at 10.75. The signs
        // differ, so a - b is never zero.
        crossings.push_back(static_cast<double>(i) + a / (a - b));
      }
    }
    if (std::sqrt(energy / static_cast<double>(window)) < 1000 || crossings.size() < 4) continue;
    // Half periods of a chirp change by a fraction of a percent over
    // 10 ms; a step leaves one of another length.
    std::vector<double> halves;
    for (size_t k = 1; k < crossings.size(); ++k) halves.push_back(crossings[k] - crossings[k - 1]);
    std::vector<double> sorted = halves;
    // One odd half period barely moves the median, so it stands out against it.
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    if (std::any_of(halves.begin(), halves.end(), [&](double h) { return std::abs(h - median) > 0.03 * median; }))
      continue;
    // Two half periods make a cycle: 18 of them over 432 samples at 48000 Hz give 1000 Hz, which
    // is position 4.667 s.
    const double hz =
        static_cast<double>(rate) * static_cast<double>(halves.size()) / (2 * (crossings.back() - crossings.front()));
    // The average pitch of a linear rise is the pitch at the middle of the measured span, so time
    // is taken there and not at the window's centre.
    const double middle = (crossings.back() + crossings.front()) / 2 / rate;
    heard.push_back({middle, (hz - kLowHz) / kHzPerSecond});
  }
  return heard;
}

Missing MissingFromFile(const std::vector<Heard>& file, const std::vector<std::vector<Heard>>& references) {
  Missing missing;
  if (file.empty()) {
    missing.runs = "all";
    // Far longer than the chirp itself, so an empty file cannot pass for a short gap.
    missing.longestMs = 1'000'000;
    return missing;
  }
  const std::vector<bool> inFile = Covered(file);
  std::vector<bool> inReferences(inFile.size(), false);
  for (const auto& r : references) {
    const std::vector<bool> c = Covered(r);
    for (size_t i = 0; i < c.size(); ++i) inReferences[i] = inReferences[i] || c[i];
  }
  double first = file.front().position, last = first;
  for (const Heard& h : file) {
    first = std::min(first, h.position);
    last = std::max(last, h.position);
  }
  // The file's edges are its keys', not the switch's.
  const auto from = static_cast<size_t>(std::max(0.0, first * 1000 + 20));
  // The cap at 24000 keeps ms inside the maps. A file too short for both 20 ms trims leaves an
  // empty range and reports nothing.
  const auto to = static_cast<size_t>(std::max(0.0, std::min(last * 1000 - 20, kChirpSeconds * 1000)));
  for (size_t ms = from; ms < to;) {
    if (!inReferences[ms] || inFile[ms]) {
      ++ms;
      continue;
    }
    size_t end = ms;
    while (end < to && inReferences[end] && !inFile[end]) ++end;
    const long length = static_cast<long>(end - ms);
    // Counts short gaps too: one of 7 ms can set longestMs while runs stays empty.
    missing.longestMs = std::max(missing.longestMs, length);
    if (length > 10) {
      char text[48];
      std::snprintf(text, sizeof text, "%.3f+%ld ", static_cast<double>(ms) / 1000, length);
      missing.runs += text;
    }
    ms = end;
  }
  return missing;
}

// When a reference played `position` of the player's stream, in its own
// seconds; -1 when it did not.
Repeated RepeatedIn(const std::vector<Heard>& heard) {
  Repeated repeated;
  for (size_t k = 1; k < heard.size(); ++k) {
    // If 3.000 s is heard at 1.000 and 2.952 s at 1.002, the stream should stand at 3.002, so it
    // went back 50 ms.
    const Heard &before = heard[k - 1], &after = heard[k];
    // Audio on both sides of the point: a quiet stretch between is a
    // pause, not a repeat.
    if (after.at - before.at > 0.02) continue;
    // Where the player's stream would stand after `before`, had it gone on.
    const double back = before.position + (after.at - before.at) - after.position;
    // Far back is another player's stream (one reopened elsewhere in the
    // chirp), not a repeat.
    if (back <= 0.002 || back > 0.5) continue;
    const long ms = std::lround(back * 1000);
    repeated.longestMs = std::max(repeated.longestMs, ms);
    char text[48];
    std::snprintf(text, sizeof text, "%.3f+%ld ", after.at, ms);
    repeated.runs += text;
  }
  return repeated;
}

double PlayedAt(const std::vector<Heard>& reference, double position) {
  for (const Heard& h : reference)
    if (std::abs(h.position - position) < 0.001) return h.at - (h.position - position);
  return -1;
}

}  // namespace audio_test
