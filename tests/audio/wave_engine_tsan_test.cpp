// The level picture engine under ThreadSanitizer: a capture thread pushing,
// the engine's two threads reducing and redrawing, and the user-interface
// side resizing, changing brushes, reading the picture and restarting.
#include "audio/AudioWaveRender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Passes when ThreadSanitizer reports no race between the calls below; the assertions only check
// that pictures keep coming, packets were pushed and the last resize won.
TEST(WaveEngineThreads, PushRedrawResizeAndRestartRunTogether) {
  CAudioWaveRender engine;
  engine.ResizeBitmap(120, 40, 2, 480);
  engine.StartThreads();
  std::atomic<bool> stop{false};
  std::atomic<long> pushed{0};
  std::thread capture([&] {
    // 480 frames of two interleaved channels: even indices put a constant 20000 on channel 0, odd
    // ones -20000 on channel 1.
    std::vector<int16_t> samples(960);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i % 2 ? -20000 : 20000);
    const CAudioPacket packet(std::move(samples), 10, 480, 2, 48000, 1);
    while (!stop.load()) {
      engine.PushCapture(packet);
      ++pushed;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int round = 0; round < 60; ++round) {
    auto picture = engine.GetImage();
    ASSERT_TRUE(picture);
    Gdiplus::Color colour;
    // Row 19 exists at each size used here: heights are 36, 40 or 46.
    picture->GetPixel(static_cast<int>(picture->GetWidth()) - 1, 19, &colour);
    if (round % 10 == 3) engine.SetChannelBrush(round % 12);
    if (round % 10 == 6) {
      // Capture keeps pushing through this restart, so packets also arrive while the engine's
      // threads are stopped.
      engine.StopThreads();
      engine.ResizeBitmap(100 + round, 30 + round % 20, 1 + round % 2, 480);
      engine.ClearLevels();
      engine.StartThreads();
    }
    if (round % 10 == 8) engine.ResizeBitmap(90 + round, 40, 2, 480);  // while running
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Set before the join, which would otherwise wait forever on the pushing loop.
  stop = true;
  capture.join();
  engine.StopThreads();
  EXPECT_GT(pushed.load(), 50);
  auto picture = engine.GetImage();
  ASSERT_TRUE(picture);
  // Round 58 is the last to resize (58 % 10 == 8), giving 90 + 58 = 148.
  EXPECT_EQ(picture->GetWidth(), 90u + 58u);
}
