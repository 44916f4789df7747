// What the process writes to its standard error while one is alive, kept
// for the test to read (the program's libraries log there) and passed on
// to the real standard error as it comes, so the test's output still
// shows it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

class StderrLines {
 public:
  StderrLines();
  // Gives the standard error back.
  ~StderrLines();
  StderrLines(const StderrLines&) = delete;
  StderrLines& operator=(const StderrLines&) = delete;
  bool Capturing() const { return original_ >= 0; }
  // The whole lines written so far.
  std::vector<std::string> Lines();

 private:
  void Read();
  int original_ = -1;  // the real standard error
  int read_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string text_;
  std::thread thread_;
};

}  // namespace test_support
