// Waiting in a test for what another thread or process does: the condition
// is asked again and again until it holds or the time is up, so a slow
// machine only waits longer and a fast one goes on at once.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

// Whether `done` held within `limit`: asked every `step`, and once more when
// the time is up.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5),
                      std::chrono::microseconds step = std::chrono::milliseconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(step);
  }
  return done();
}

}  // namespace test_support
