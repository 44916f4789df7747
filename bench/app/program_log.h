// The program's standard error read as it is written: every line passed on
// to this bench's own standard error (where the program's log went before),
// and kept with the moment it arrived, so that a row can time a step the
// program logs (a recording listed) against a key it pressed.
#pragma once

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ProgramLog {
 public:
  using Clock = std::chrono::steady_clock;

  // Reads `fd` (the read end of the program's standard error; a copy of
  // it, the caller keeps its own) until its end or this object's.
  explicit ProgramLog(int fd);
  ~ProgramLog();
  ProgramLog(const ProgramLog&) = delete;
  ProgramLog& operator=(const ProgramLog&) = delete;

  // When the first line holding `text` arrived at or after `from`; false
  // when none came within `limit` of now.
  bool WaitFor(const std::string& text, Clock::time_point from, std::chrono::milliseconds limit,
               Clock::time_point& arrived);

 private:
  struct Line {
    Clock::time_point arrived;
    std::string text;
  };
  void Read();

  int fd_;
  std::atomic<bool> ending_{false};
  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<Line> lines_;
  std::thread reader_;
};
