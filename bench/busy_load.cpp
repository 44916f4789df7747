/*
 * Spins threads on square roots until destruction, which sets the stop flag and joins them.
 */
#include "busy_load.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

BusyLoad::BusyLoad(unsigned threads, int nice) {
  for (unsigned i = 0; i < threads; ++i)
    threads_.emplace_back([this, nice] {
      // On Linux a thread id here renices that thread alone, not the whole process.
      if (nice > 0 && setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) != 0) std::perror("setpriority");
      volatile double x = 1.0;
      while (!stop_)
        for (int k = 0; k < 100000; ++k) x = std::sqrt(x * x + 1.0) - 0.5;
    });
}

BusyLoad::~BusyLoad() {
  stop_ = true;
  for (std::thread& t : threads_) t.join();
}
