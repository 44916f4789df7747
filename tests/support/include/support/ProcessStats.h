// What another process costs, read from /proc: its threads' waits (each
// ends in a wake-up) and its processor time.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace test_support {

// How many times each of the process's threads has waited so far (its
// voluntary context switches), by thread id. With `namePrefix`, only the
// threads whose name starts with it.
inline std::map<std::string, long> ThreadWaits(pid_t pid, const std::string& namePrefix = {}) {
  std::map<std::string, long> waits;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    if (!namePrefix.empty()) {
      std::string name;
      std::getline(std::ifstream(task.path() / "comm"), name);
      if (name.rfind(namePrefix, 0) != 0) continue;
    }
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) waits[task.path().filename()] = std::atol(line.c_str() + 24);
  }
  return waits;
}

// The waits between two readings of ThreadWaits(): a thread that started
// meanwhile counts from 0, one that ended meanwhile is not subtracted.
inline long WaitsBetween(const std::map<std::string, long>& before, const std::map<std::string, long>& after) {
  long waits = 0;
  for (const auto& [tid, count] : after) {
    auto then = before.find(tid);
    waits += count - (then == before.end() ? 0 : then->second);
  }
  return waits;
}

// User and system time the process has used so far; -1 when it is gone.
inline double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string skip;
  // Fields 3..13, then utime (14) and stime (15).
  for (int i = 3; i <= 13; ++i) fields >> skip;
  double utime = 0, stime = 0;
  fields >> utime >> stime;
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace test_support
