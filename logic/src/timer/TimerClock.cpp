/*
 * Supplies one shared clock, made on first use, with a local calendar reading, a UTC instant in
 * 100 ns units since 1601, and milliseconds since boot that keep counting through suspend and
 * ignore changes to the wall clock.
 */
#include "logic/TimerClock.h"

#include <time.h>

#include <chrono>
#include <thread>

#include "win32/kernel32.h"

namespace {

class CSystemTimerClock : public ITimerClock {
 public:
  SYSTEMTIME LocalNow() override {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now;
  }
  uint64_t NowInstant() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    constexpr uint64_t kUnixEpochSeconds = 11644473600ULL;
    // Unix time 0 gives 116444736000000000; nanoseconds below a full 100 are dropped.
    return (static_cast<uint64_t>(now.tv_sec) + kUnixEpochSeconds) * 10000000ULL +
           static_cast<uint64_t>(now.tv_nsec) / 100;
  }
  int64_t SinceBootMs() override {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  }
  void Sleep(int64_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

}  // namespace

std::shared_ptr<ITimerClock> SystemTimerClock() {
  static std::shared_ptr<ITimerClock> clock = std::make_shared<CSystemTimerClock>();
  return clock;
}
