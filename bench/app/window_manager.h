// openbox on the bench's display for the run, unless a window manager
// already manages it.
#pragma once

#include <sys/types.h>

class BenchWindowManager {
 public:
  BenchWindowManager();
  ~BenchWindowManager();
  BenchWindowManager(const BenchWindowManager&) = delete;
  BenchWindowManager& operator=(const BenchWindowManager&) = delete;
  bool Ready() const { return ready_; }
  bool StartedHere() const { return pid_ != 0; }

 private:
  pid_t pid_ = 0;
  bool ready_ = false;
};
