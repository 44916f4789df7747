// Shared by the crash-upload tests: the configuration file, the crashing
// child started with it, and what the child and its helper wrote.
#include "crash_upload_helper.h"

#include "support/online/local_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace crashtest {

// The stream is a temporary that closes, and so flushes, at the end of the statement, which puts
// the file on disk before the path is returned. Each entry in `lines` brings its own newline.
std::string WriteProductIni(const std::filesystem::path& folder, const std::string& lines) {
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "product.ini").string();
  std::ofstream(path) << "[product]\n" << lines;
  return path;
}

bool StartCrash(CrashRun& run, const std::string& how, const std::string& productIni) {
  test_support::Command command;
  command.args = {QUORVALE_CRASH_UPLOAD_CHILD, how};
  command.environment = {{"QUORVALE_PRODUCT_INI", productIni}};
  command.err = test_support::Stream::Pipe();
  run.child = test_support::Process(command);
  // With no child there is no pipe to read, so ReadStderr then returns true at once.
  run.stderrOpen = run.child.Started();
  return run.child.Started();
}

bool ReadStderr(CrashRun& run, const std::function<bool()>& stop, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (run.stderrOpen) {
    if (stop && stop()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{run.child.ErrorFd(), POLLIN, 0};
    // Waits at most 50 ms at a time, so that `stop` is asked again even while the child writes
    // nothing.
    if (poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 50))) < 0) return false;
    // No events means only that this slice ran out. A closed pipe reports a hang-up here, and the
    // read below then returns 0.
    if (!p.revents) continue;
    char buffer[4096];
    const ssize_t got = read(run.child.ErrorFd(), buffer, sizeof buffer);
    if (got <= 0) {
      run.stderrOpen = false;
      break;
    }
    run.stderrText.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

int WaitForSignal(CrashRun& run) {
  if (!run.child.Started()) return -1;
  const test_support::Ending& ending = run.child.Wait();
  // An exit with code 3 gives -1003, which can be mistaken neither for a signal number nor for the
  // -1 of a child that never started.
  return ending.Signal() ? ending.Signal() : -1000 - ending.ExitCode();
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Counts matches that don't overlap. `part` must not be empty, because the search moves on by
  // its length.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace crashtest
