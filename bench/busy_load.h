// Busy loops that keep cores occupied while a benchmark runs, as a loaded
// machine would be.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

class BusyLoad {
 public:
  // `threads` loops, each at niceness `nice` (0: the caller's priority).
  explicit BusyLoad(unsigned threads, int nice = 0);
  ~BusyLoad();
  BusyLoad(const BusyLoad&) = delete;
  BusyLoad& operator=(const BusyLoad&) = delete;
  size_t Threads() const { return threads_.size(); }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};
