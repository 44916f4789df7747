// Starting other programs from a test or a bench: an argument vector and
// never a shell, so a path with a space, a quote or a dollar sign reaches
// the program as it is. Run() waits for the end and keeps what the program
// wrote; Process keeps one running in the background until it is stopped.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Where one of the child's standard streams goes.
struct Stream {
  enum Kind { kInherit, kNull, kPipe, kFile, kToOutput };
  Kind kind = kInherit;
  std::string path;

  static Stream Inherit() { return {}; }
  static Stream Null() { return {kNull, {}}; }
  // A pipe this process reads (or, for standard input, writes).
  static Stream Pipe() { return {kPipe, {}}; }
  // A file, emptied first (or, for standard input, read).
  static Stream File(std::string path) { return {kFile, std::move(path)}; }
  // Standard error only: wherever standard output goes.
  static Stream ToOutput() { return {kToOutput, {}}; }
};

struct Command {
  Command() = default;
  explicit Command(std::vector<std::string> programAndArgs) : args(std::move(programAndArgs)) {}

  // The program first: found on PATH when it names no folder.
  std::vector<std::string> args;
  // Set in the child on top of this process's environment.
  Environment environment;
  // Unset in the child.
  std::vector<std::string> unset;
  // The child's working folder; empty: this process's.
  std::string directory;
  Stream in, out, err;
  // Open descriptors of this process handed to the child under the number
  // given (a server that reports on descriptor 3).
  std::vector<std::pair<int, int>> passFds;
  // Sent to it when the thread that started it ends (the test died), so
  // that a failed test leaves no server behind; 0: none.
  int parentDeathSignal = SIGKILL;
};

// `sh -c script` for what really needs a shell (a pipeline, a redirection):
// `args` reach the script as "$1", "$2", ..., never spliced into it.
Command Shell(const std::string& script, const std::vector<std::string>& args = {});

// What a process used over its life, from its reaping (wait4).
struct Usage {
  bool known = false;     // false when it was not reaped here
  double cpuSeconds = 0;  // user and system
  double peakMiB = 0;     // its peak resident size
  long voluntarySwitches = 0;
};

// How a process ended, from its wait status.
struct Ending {
  bool ended = false;
  int status = 0;
  Usage usage;

  bool Succeeded() const;
  // The exit code; -1 when a signal ended it or it has not ended.
  int ExitCode() const;
  // The signal that ended it; 0 when it exited.
  int Signal() const;
  // For a failure message: "exit code 3", "killed by signal 9", ...
  std::string Describe() const;
};

struct Result : Ending {
  bool started = false;
  // Killed because the time was up.
  bool timedOut = false;
  // What it wrote on standard output and standard error.
  std::string out, err;
  // Why it did not start, or how it ended, with its standard error.
  std::string Explain() const;
};

// Runs `command` to its end, killed when `limit` is up. Standard output and
// standard error are kept in the result unless the command sends them to
// a file, to nothing or (standard error) to standard output; Inherit counts
// as keep. `input` is its standard input (with none given: nothing, not
// this process's).
Result Run(Command command, const std::string& input = {}, std::chrono::milliseconds limit = std::chrono::seconds(120));
Result Run(const std::vector<std::string>& args, std::chrono::milliseconds limit = std::chrono::seconds(120));

// One program running in the background; stopped at the end of its owner.
class Process {
 public:
  Process() = default;
  explicit Process(Command command);
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return pid_ > 0; }
  // Why it did not start.
  const std::string& Error() const { return error_; }
  pid_t Pid() const { return pid_; }
  bool Alive();
  const Ending& HowItEnded() const { return ending_; }

  // The pipes of its streams sent to Stream::Pipe(); -1 otherwise.
  int InputFd() const { return in_; }
  int OutputFd() const { return out_; }
  int ErrorFd() const { return err_; }
  bool Write(const std::string& text);
  void CloseInput();
  // Stops reading its standard output: what it writes there later fails.
  void CloseOutput();
  // The next line of its standard output (without the line end); false at
  // its end or when `limit` is up first.
  bool ReadLine(std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // All it writes on standard output until it closes it or `limit` is up.
  std::string ReadOutput(std::chrono::milliseconds limit = std::chrono::seconds(60));

  void Signal(int signal);
  // Whether it ended within `limit`.
  bool Wait(std::chrono::milliseconds limit);
  // Waits however long it takes.
  const Ending& Wait();
  // Asks it to end (SIGTERM), then ends it (SIGKILL) once `grace` is up.
  void Stop(std::chrono::milliseconds grace = std::chrono::seconds(3));
  // Ends it at once, as a crash or a power cut would.
  void Kill();

 private:
  void Reap(bool block);
  void ClosePipes();

  pid_t pid_ = -1;
  Ending ending_;
  std::string error_;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string pending_;
};

// Starts `command` with a pipe on its descriptor 3 and reads the line it
// says there once it is ready, without the newline, into `line`: empty
// where it ended first. A server that picks its own address and says it
// (Xvfb -displayfd 3: a display number it took and listens on; dbus-daemon
// --print-address=3) can share a machine with any number of others.
Process StartReporting(Command command, std::string* line);

}  // namespace test_support
