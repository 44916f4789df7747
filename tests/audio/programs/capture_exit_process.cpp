// A process that ends while another of its threads is inside the capture
// host, as the device server's thread is when a device change comes in
// the moment the program exits: it lists the devices on a connection of
// its own (Initialize, ListDevices, Terminate), round after round.
//
// An exit handler registered before the host is first used runs after
// everything the host left for the exit to tear down; it waits until that
// thread has finished one more whole round, so the round certainly meets
// whatever the exit took down. Exit code 0 when every round listed the
// devices, 5 when one failed, 3 when the server could not be reached at
// all, 4 when the round did not finish in time; a crash when the host was
// freed under the thread.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "capture-host/CaptureHost.h"

namespace {

std::atomic<long> g_rounds{0};
std::atomic<long> g_failed{0};

void ListRounds() {
  for (;;) {
    capture_host::DeviceList list;
    if (capture_host::Initialize() == capture_host::NoError) {
      if (capture_host::ListDevices(list) != capture_host::NoError) ++g_failed;
      capture_host::Terminate();
    } else {
      ++g_failed;
    }
    ++g_rounds;
  }
}

void WaitForOneMoreRound() {
  const long seen = g_rounds.load();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (g_rounds.load() < seen + 2)
    if (std::chrono::steady_clock::now() > limit) _exit(4);
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::printf("rounds %ld, failed %ld\n", g_rounds.load(), g_failed.load());
  std::fflush(stdout);
  if (g_failed.load() > 0) _exit(5);
}

}  // namespace

int main() {
  std::atexit(WaitForOneMoreRound);
  if (capture_host::Initialize() != capture_host::NoError) return 3;
  std::thread(ListRounds).detach();
  while (g_rounds.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}
