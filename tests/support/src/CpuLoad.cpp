/*
 * Ties processes and threads to chosen cores, loads those cores with spinning threads and finds
 * the process behind a local socket. The set from TwoCoresOfThisProcess can go to PinProcess and
 * BusyLoops alike, which puts a program and its load on the same cores. The loops run from
 * construction to destruction and share a stop flag and a count of pinned threads.
 */
#include "support/CpuLoad.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace test_support {

cpu_set_t TwoCoresOfThisProcess() {
  cpu_set_t mine, two;
  CPU_ZERO(&mine);
  CPU_ZERO(&two);
  if (sched_getaffinity(0, sizeof mine, &mine) != 0) return two;
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
    if (CPU_ISSET(cpu, &mine)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  return two;
}

bool PinProcess(pid_t pid, const cpu_set_t& cores) {
  const std::string tasks = "/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return false;
  bool all = true;
  int seen = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    ++seen;
    // The call stands before "&& all", so the remaining threads are still moved after one has
    // failed.
    all = sched_setaffinity(static_cast<pid_t>(std::atoi(entry->d_name)), sizeof cores, &cores) == 0 && all;
  }
  closedir(dir);
  return all && seen > 0;
}

pid_t SocketServerPid(const std::string& path) {
  sockaddr_un address{};
  // A path as long as sun_path is refused too, as it would leave no room for the terminating zero.
  if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  pid_t pid = -1;
  ucred peer{};
  socklen_t length = sizeof peer;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0)
    pid = peer.pid;
  close(fd);
  return pid;
}

bool LowerThisThread(int nice) { return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0; }

BusyLoops::BusyLoops(int count, const cpu_set_t& cores) {
  for (int i = 0; i < count; ++i)
    threads_.emplace_back([this, cores] {
      if (pthread_setaffinity_np(pthread_self(), sizeof cores, &cores) == 0) ++pinned_;
      volatile unsigned long spins = 0;
      while (!stop_.load(std::memory_order_relaxed)) spins = spins + 1;
    });
}

BusyLoops::~BusyLoops() {
  // Must come before the joins, which otherwise never return.
  stop_ = true;
  for (std::thread& t : threads_) t.join();
}

}  // namespace test_support
