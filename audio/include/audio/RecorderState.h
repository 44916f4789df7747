// What callers of the recorder read and plan by without the recorder
// itself: its state word's flags and the limits it keeps to.
#pragma once

#include <chrono>
#include <cstdint>

enum RecorderStateFlags : uint32_t {
  kRecorderRecording = 1,
  kRecorderStopRequested = 2,
  kRecorderPaused = 4,
};

// Free space below this ends a recording (10 MiB or less left).
constexpr uint64_t kMinFreeDiskBytes = 0xA00001;
// Commands the worker's queue holds: both sources' blocks for 32 s, which
// is as much as a stream hands on at once after its server was held up
// (the server keeps that much for it), so that nothing it brings is
// dropped here while the worker writes it.
constexpr int kRecorderQueueCapacity = 6400;
// The longest a stop waits for audio still on its way from the sound
// server (a server held up, a clock far off its rate): past it the
// recording ends with what came. Its last encode and close follow.
constexpr std::chrono::seconds kRecorderLongestStopWait{30};
