// openbox on the bench's display for the run, unless a window manager
// already manages it.
#pragma once

#include "support/Process.h"

class BenchWindowManager {
 public:
  BenchWindowManager();
  ~BenchWindowManager();
  BenchWindowManager(const BenchWindowManager&) = delete;
  BenchWindowManager& operator=(const BenchWindowManager&) = delete;
  bool Ready() const { return ready_; }
  bool StartedHere() const { return openbox_.Started(); }

 private:
  test_support::Process openbox_;
  bool ready_ = false;
};
