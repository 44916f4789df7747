#include "support/StderrLines.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

namespace test_support {

StderrLines::StderrLines() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  std::fflush(stderr);
  original_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (original_ < 0 || dup2(ends[1], STDERR_FILENO) < 0) {
    if (original_ >= 0) close(original_);
    original_ = -1;
    close(ends[0]);
    close(ends[1]);
    return;
  }
  close(ends[1]);
  read_ = ends[0];
  thread_ = std::thread([this] { Read(); });
}

StderrLines::~StderrLines() {
  if (original_ < 0) return;
  std::fflush(stderr);
  // The pipe's last writer goes with the standard error given back.
  dup2(original_, STDERR_FILENO);
  stop_ = true;
  thread_.join();
  close(read_);
  close(original_);
}

void StderrLines::Read() {
  char buffer[4096];
  for (;;) {
    pollfd p{read_, POLLIN, 0};
    // Looked at again now and then: a process started meanwhile may hold
    // the pipe open past the end.
    const int ready = poll(&p, 1, 50);
    if (ready == 0) {
      if (stop_) return;
      continue;
    }
    const ssize_t n = read(read_, buffer, sizeof buffer);
    if (n <= 0) return;
    (void)!write(original_, buffer, static_cast<size_t>(n));
    std::lock_guard<std::mutex> lock(mutex_);
    text_.append(buffer, static_cast<size_t>(n));
  }
}

std::vector<std::string> StderrLines::Lines() {
  std::fflush(stderr);
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> lines;
  for (size_t from = 0, end; (end = text_.find('\n', from)) != std::string::npos; from = end + 1)
    lines.push_back(text_.substr(from, end - from));
  return lines;
}

}  // namespace test_support
