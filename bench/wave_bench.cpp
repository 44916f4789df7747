// The waveform's level reduction: one second of 48 kHz stereo (100 packets
// of 10 ms, reduced in batches of five, as the engine's data thread does),
// timed beside a plain copy of the same samples, in the same run. Then the
// steady picture of a recording: a column's five packets handed in, reduced
// and the picture drawn and published, ten times a second, as the data
// thread does, on a picture the size of the main window's (510 x 130),
// beside the same columns with no picture drawn and beside a whole drawing
// of the history (what every picture cost when each was drawn whole).
//
//   wave_bench [repeats]     (default 2000)
//
// Prints the median of the repeats, in microseconds per second of audio or
// per picture.
#include "audio/AudioWaveRender.h"
#include "figure_line.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kFrames = kRate / 100;
constexpr int kPackets = 100;
constexpr int kPictureWidth = 510, kPictureHeight = 130;

std::vector<std::deque<std::unique_ptr<CAudioPacket>>> MakeSecond() {
  std::vector<std::deque<std::unique_ptr<CAudioPacket>>> batches(kPackets / CAudioWaveRender::kBatchSize);
  for (int p = 0; p < kPackets; ++p) {
    std::vector<int16_t> samples(static_cast<size_t>(kFrames) * kChannels);
    for (int f = 0; f < kFrames; ++f) {
      const double t = static_cast<double>(p * kFrames + f) / kRate;
      samples[f * 2] = static_cast<int16_t>(16000 * std::sin(2 * M_PI * 440 * t));
      samples[f * 2 + 1] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 997 * t));
    }
    batches[p / CAudioWaveRender::kBatchSize].push_back(
        std::make_unique<CAudioPacket>(std::move(samples), 10, kFrames, kChannels, kRate, 1));
  }
  return batches;
}

template <class F>
double MedianMicroseconds(int repeats, F&& work) {
  std::vector<double> times;
  times.reserve(repeats);
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + repeats / 2, times.end());
  return times[repeats / 2];
}

// A second of packets whose loudness swells and falls, so that the
// columns of the picture differ.
std::vector<CAudioPacket> MakeSwellingSecond() {
  std::vector<CAudioPacket> packets;
  for (int p = 0; p < kPackets; ++p) {
    std::vector<int16_t> samples(static_cast<size_t>(kFrames) * kChannels);
    const double loudness = 0.55 + 0.45 * std::sin(2 * M_PI * p / 37.0);
    for (int f = 0; f < kFrames; ++f) {
      const double t = static_cast<double>(p * kFrames + f) / kRate;
      samples[f * 2] = static_cast<int16_t>(30000 * loudness * std::sin(2 * M_PI * 440 * t));
      samples[f * 2 + 1] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 997 * t));
    }
    packets.emplace_back(std::move(samples), 10, kFrames, kChannels, kRate, 1);
  }
  return packets;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const auto batches = MakeSecond();
  volatile int32_t sink = 0;  // keeps the results alive

  const double reduce = MedianMicroseconds(repeats, [&] {
    int32_t peak = 0;
    for (const auto& batch : batches) {
      const std::vector<LevelEntry> levels = CAudioWaveRender::ReduceBatch(batch);
      peak ^= levels[0].max ^ levels[1].min;
    }
    sink = sink + peak;
  });

  std::vector<int16_t> target(static_cast<size_t>(kPackets) * kFrames * kChannels);
  const double copy = MedianMicroseconds(repeats, [&] {
    int16_t* out = target.data();
    for (const auto& batch : batches)
      for (const auto& packet : batch) {
        std::memcpy(out, packet->samples.data(), packet->samples.size() * sizeof(int16_t));
        out += packet->samples.size();
      }
    sink = sink + target[target.size() / 3];
  });

  std::printf("level reduction of 1 s of 48 kHz stereo: %.1f us per second of audio (%.4f %% of one core)\n", reduce,
              reduce / 1e4);
  std::printf("plain copy of the same samples:          %.1f us per second of audio\n", copy);
  std::printf("reduction / copy: %.2f\n", reduce / copy);
  PrintFigure("waveform: level reduction of 1 s of audio", FigureText("%.1f us", reduce),
              FigureText("a plain copy of the same samples: %.1f us (x%.1f)", copy, reduce / copy), "",
              FigureText("%.4f %% of a core", reduce / 1e4));

  // The engine driven without its threads, as its data thread drives it;
  // a painter keeps the picture it shows until the next, as the control does.
  const std::vector<CAudioPacket> swelling = MakeSwellingSecond();
  CAudioWaveRender engine;
  engine.SetBackground(0xFFFFFFFF);
  engine.ResizeBitmap(kPictureWidth, kPictureHeight, kChannels, kFrames);
  size_t next = 0;
  auto pushColumn = [&] {
    for (int i = 0; i < CAudioWaveRender::kBatchSize; ++i) engine.PushCapture(swelling[next++ % swelling.size()]);
  };
  pushColumn();  // the batch that always waits behind the one reduced
  std::shared_ptr<Gdiplus::Bitmap> shown;
  bool published = true;
  auto picture = [&] {
    pushColumn();
    published = engine.ReduceAndPublish() && published;
    shown = engine.GetImage();
  };
  for (int i = 0; i < 2 * kPictureWidth; ++i) picture();  // a history full of levels
  const int movedBefore = engine.GetPicturesMoved();
  const double steady = MedianMicroseconds(repeats, picture);
  const int moved = engine.GetPicturesMoved() - movedBefore;

  Gdiplus::Bitmap whole(kPictureWidth, kPictureHeight, Gdiplus::PixelFormat32bppARGB);
  const double redraw = MedianMicroseconds(repeats, [&] { sink = sink + engine.DrawWholePicture(whole).columns; });

  engine.SetDrawing(false);  // the packets are reduced as they are handed in
  const double columnsOnly = MedianMicroseconds(repeats, pushColumn);

  if (!published) {
    std::fprintf(stderr, "wave_bench: a steady picture was not published\n");
    return 1;
  }
  std::printf(
      "steady picture (%dx%d, one new column): %.1f us a picture (%.4f %% of one core at 10 a second); "
      "%d of %d moved\n",
      kPictureWidth, kPictureHeight, steady, steady / 1e3, moved, repeats);
  std::printf("  the same column, no picture:            %.1f us\n", columnsOnly);
  std::printf("  whole drawing of the history (reference): %.1f us\n", redraw);
  std::printf("  picture alone: %.1f us, whole drawing / picture alone: %.1f\n", steady - columnsOnly,
              redraw / std::max(steady - columnsOnly, 0.001));
  PrintFigure("waveform: steady picture, one new column", FigureText("%.1f us", steady),
              FigureText("a whole drawing of the history: %.1f us (x%.1f the picture alone)", redraw,
                         redraw / std::max(steady - columnsOnly, 0.001)),
              "", FigureText("%.4f %% of a core at 10 a second", steady / 1e3));
  return 0;
}
