// A loaded machine on demand: threads that spin on chosen cores, and the
// processes under test (this one, a sound server) put on the same cores, so
// that they compete for them as on a busy two-core machine.
// Every test that loads its cores this way takes the CTest resource lock
// two_busy_cores (tests/audio/CMakeLists.txt), or two such tests at once
// would stack their loops on the same two cores.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// Two of the cores this process may run on (its first two; one when it may
// use only one).
cpu_set_t TwoCoresOfThisProcess();

// Puts every thread of process `pid` (0: this one) on `cores`; the threads
// it starts later take its main thread's cores. False when it could not.
bool PinProcess(pid_t pid, const cpu_set_t& cores);

// The process serving the unix socket at `path` (its peer's credentials),
// or -1.
pid_t SocketServerPid(const std::string& path);

// Gives the calling thread the niceness `nice`, and so every thread it
// starts from now on: what it starts is one of the lesser programs on the
// busy machine, as a desktop program beside a build is. False when it
// could not.
bool LowerThisThread(int nice);

// `count` threads spinning on `cores` until destroyed.
class BusyLoops {
 public:
  BusyLoops(int count, const cpu_set_t& cores);
  ~BusyLoops();
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;
  // How many of them run on the cores asked for.
  int Pinned() const { return pinned_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> pinned_{0};
  std::vector<std::thread> threads_;
};

}  // namespace test_support
