/*
 * Copies a pipe to standard error on a thread of its own and stores its complete lines with their
 * arrival times. Read appends to lines_ under mutex_ and wakes WaitFor, which searches them on the
 * caller's thread. The destructor stops and joins the reader before it closes the descriptor.
 */
#include "program_log.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>

ProgramLog::ProgramLog(int fd) : fd_(fd >= 0 ? dup(fd) : -1), reader_(&ProgramLog::Read, this) {}

ProgramLog::~ProgramLog() {
  // A helper the program started may hold the pipe open past its end: the
  // reader looks at `ending_` between its waits.
  ending_ = true;
  reader_.join();
  if (fd_ >= 0) close(fd_);
}

void ProgramLog::Read() {
  std::string pending;
  char buffer[4096];
  while (fd_ >= 0 && !ending_) {
    pollfd readable{fd_, POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    const Clock::time_point now = Clock::now();
    std::fwrite(buffer, 1, static_cast<size_t>(n), stderr);
    pending.append(buffer, static_cast<size_t>(n));
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      lines_.push_back({now, pending.substr(0, end)});
      pending.erase(0, end + 1);
    }
    added_.notify_all();
  }
}

bool ProgramLog::WaitFor(const std::string& text, Clock::time_point from, std::chrono::milliseconds limit,
                         Clock::time_point& arrived) {
  std::unique_lock<std::mutex> lock(mutex_);
  size_t looked = 0;
  const Clock::time_point until = Clock::now() + limit;
  for (;;) {
    for (; looked < lines_.size(); ++looked)
      if (lines_[looked].arrived >= from && lines_[looked].text.find(text) != std::string::npos) {
        arrived = lines_[looked].arrived;
        return true;
      }
    // `looked` is kept across the waits, since lines_ only grows. After a timeout, lines that came
    // in meanwhile are still searched before the wait is given up.
    if (added_.wait_until(lock, until) == std::cv_status::timeout && looked == lines_.size()) return false;
  }
}
