/*
 * Starts programs by fork and exec, talks to them through pipes and records how they ended. The
 * Process constructor looks up the program, opens the streams and builds the argument and
 * environment lists before the fork, then learns over a report pipe whether exec worked. Reap
 * collects the ending of a started program, and Alive, Wait, Stop and Kill rest on it. Run drives
 * one Process to its end, feeding input and reading both outputs in a single loop under one time
 * limit.
 */
#include "support/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

extern char** environ;

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  // The -1 makes a repeated close harmless; the old number may belong to another file by then.
  fd = -1;
}

// The program's file: args[0] itself when it names a folder, else the
// first match on PATH. Looked up here, as the child may only call what is
// safe between fork and exec.
std::string Locate(const std::string& program) {
  // Not checked here, so a wrong path shows up as exec's error. Exec follows the change of folder,
  // so "./tool" is looked for in the command's directory.
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // An empty entry stands for the current folder. "<=" lets a trailing one count: for "/bin:" the
  // second round starts at 5, the length of the text, and tries ".".
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Inherited values come first, then the command's own, then the names to remove, so a name both
// set and unset ends up missing. `order` keeps each name once, at its first place, while `values`
// holds the latest value.
std::vector<std::string> ChildEnvironment(const Command& command) {
  std::map<std::string, std::string> values;
  std::vector<std::string> order;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string text = *entry;
    const size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = text.substr(0, equals);
    if (!values.count(name)) order.push_back(name);
    values[name] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : command.environment) {
    if (!values.count(name)) order.push_back(name);
    values[name] = value;
  }
  for (const std::string& name : command.unset) values.erase(name);
  std::vector<std::string> result;
  for (const std::string& name : order)
    if (values.count(name)) result.push_back(name + "=" + values[name]);
  return result;
}

// The pointers lead into `texts`, which must outlive them and stay unchanged until exec. The null
// at the end is how execve finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The descriptor the child's stream `target` gets, opened here; `parentEnd`
// receives this side of a pipe. -1 with kInherit (and kToOutput, done in
// the child).
bool OpenStream(const Stream& stream, int target, int& childEnd, int& parentEnd, std::string& error) {
  childEnd = parentEnd = -1;
  const bool input = target == STDIN_FILENO;
  switch (stream.kind) {
    case Stream::kInherit:
    // Success without a descriptor: nothing is moved onto the stream's number later, so the child
    // keeps what it inherited.
    case Stream::kToOutput: return true;
    case Stream::kNull: childEnd = open("/dev/null", (input ? O_RDONLY : O_WRONLY) | O_CLOEXEC); break;
    case Stream::kFile:
      childEnd = input ? open(stream.path.c_str(), O_RDONLY | O_CLOEXEC)
                       : open(stream.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      break;
    case Stream::kPipe: {
      int ends[2];
      // On failure childEnd stays -1, and the error text is made below from errno.
      if (pipe2(ends, O_CLOEXEC) != 0) break;
      childEnd = input ? ends[0] : ends[1];
      parentEnd = input ? ends[1] : ends[0];
      break;
    }
  }
  if (childEnd >= 0) return true;
  error = "cannot open " + (stream.kind == Stream::kFile ? stream.path : std::string("a pipe")) + ": " +
          std::strerror(errno);
  return false;
}

// A write to a pipe whose reader is gone fails with EPIPE instead of
// ending this process with SIGPIPE.
ssize_t WriteWithoutSignal(int fd, const char* data, size_t size) {
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  // Blocked only in the calling thread, which is where the signal of a failed write goes.
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  const ssize_t wrote = write(fd, data, size);
  const int error = errno;
  if (wrote < 0 && error == EPIPE) {
    const timespec now{0, 0};
    // Takes the pending signal back without waiting; left there, it would be delivered as soon as
    // the old mask returns.
    sigtimedwait(&pipeSignal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // Callers tell EINTR and EAGAIN from real failures, so the calls after the write must not change
  // errno.
  errno = error;
  return wrote;
}

// Where each of the child's descriptors comes from: copies above every
// number they land on, so that one move never overwrites a source still to
// come. Made here, closed here after the fork.
struct Move {
  int from, to;
};

// In the child, between fork and exec: only calls safe there.
[[noreturn]] void BecomeChild(const Command& command, const std::string& program, char** argv, char** envp,
                              const std::vector<Move>& moves, int report) {
  // Asked for here and not before the fork, since a child does not inherit this setting.
  if (command.parentDeathSignal) prctl(PR_SET_PDEATHSIG, command.parentDeathSignal);
  bool ready = true;
  // dup2 leaves close-on-exec off on the new number, so these descriptors survive exec while the
  // copies close. After a failed step the rest are skipped and errno still names that failure.
  for (const Move& move : moves) ready = ready && dup2(move.from, move.to) >= 0;
  // Has to follow the moves, when descriptor 1 is already the child's final output.
  if (ready && command.err.kind == Stream::kToOutput) ready = dup2(STDOUT_FILENO, STDERR_FILENO) >= 0;
  if (ready && !command.directory.empty()) ready = chdir(command.directory.c_str()) == 0;
  // execve returns only when it fails, so what follows is reached by failures alone.
  if (ready) execve(program.c_str(), argv, envp);
  const int error = errno;
  (void)!write(report, &error, sizeof error);
  _exit(127);
}

}  // namespace

Command Shell(const std::string& script, const std::vector<std::string>& args) {
  Command command;
  // The last "sh" becomes $0, so the caller's arguments start at $1.
  command.args = {"/bin/sh", "-c", script, "sh"};
  command.args.insert(command.args.end(), args.begin(), args.end());
  return command;
}

// Hands the program the writing end as descriptor 3 and waits, without a time limit, for one line:
// ":42" and a newline give ":42". If the program ends first, `line` holds whatever came, perhaps
// nothing.
Process StartReporting(Command command, std::string* line) {
  line->clear();
  int fds[2];
  // Not inherited by other children: the read ends when this one ends.
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  command.passFds.emplace_back(fds[1], 3);
  Process process(std::move(command));
  // While this copy is open, the loop could never see the end of a program that writes no line.
  close(fds[1]);
  for (char c = 0; process.Started();) {
    const ssize_t n = read(fds[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1 || c == '\n') break;
    line->push_back(c);
  }
  close(fds[0]);
  return process;
}

bool Ending::Succeeded() const { return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
// -1 also stands for a program that is still running or was killed by a signal.
int Ending::ExitCode() const { return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
int Ending::Signal() const { return ended && WIFSIGNALED(status) ? WTERMSIG(status) : 0; }

std::string Ending::Describe() const {
  if (!ended) return "still running";
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "exit code " + std::to_string(WEXITSTATUS(status));
}

std::string Result::Explain() const {
  if (!started) return "did not start: " + err;
  return (timedOut ? "out of time, " : "") + Describe() + (err.empty() ? "" : ": " + err);
}

Process::Process(Command command) {
  if (command.args.empty()) {
    error_ = "no program named";
    return;
  }
  // The search uses this process's PATH, even when the command sets another for the child.
  const std::string program = Locate(command.args[0]);
  if (program.empty()) {
    error_ = command.args[0] + ": not found on PATH";
    return;
  }
  int childEnds[3] = {-1, -1, -1};
  int parentEnds[3] = {-1, -1, -1};
  const Stream* streams[3] = {&command.in, &command.out, &command.err};
  bool opened = true;
  for (int i = 0; i < 3 && opened; ++i) opened = OpenStream(*streams[i], i, childEnds[i], parentEnds[i], error_);
  int report[2] = {-1, -1};
  if (opened && pipe2(report, O_CLOEXEC) != 0) {
    error_ = std::string("cannot open a pipe: ") + std::strerror(errno);
    opened = false;
  }
  // execve wants pointers to writable text, so it gets copies. They are made before the fork
  // because allocating memory in the child of a threaded process could hang.
  std::vector<std::string> args = command.args;
  std::vector<std::string> environment = ChildEnvironment(command);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(environment);
  std::vector<Move> moves;
  auto move = [&](int from, int to) {
    // Picks the lowest free number from 64 up. Handing 3 on as 4 and 4 on as 3 then moves from,
    // say, 64 and 65, and neither move destroys the other's source. This holds for target numbers
    // below 64.
    const int copy = fcntl(from, F_DUPFD_CLOEXEC, 64);
    if (copy < 0) {
      error_ = "cannot hand descriptor " + std::to_string(from) + " on: " + std::strerror(errno);
      opened = false;
    }
    moves.push_back({copy, to});
  };
  for (const auto& [from, to] : command.passFds)
    if (opened) move(from, to);
  for (int i = 0; i < 3; ++i)
    if (opened && childEnds[i] >= 0) move(childEnds[i], i);
  if (opened) {
    pid_ = fork();
    if (pid_ == 0) BecomeChild(command, program, argv.data(), envp.data(), moves, report[1]);
    if (pid_ < 0) error_ = std::string("cannot fork: ") + std::strerror(errno);
  }
  // The child has its own copies by now. A writing end kept here would stop the reads of its
  // output from ever finding the end.
  for (Move& m : moves) CloseFd(m.from);
  for (int& fd : childEnds) CloseFd(fd);
  CloseFd(report[1]);
  if (pid_ > 0) {
    // The report pipe closes on exec; an errno on it means exec failed.
    int error = 0;
    ssize_t got;
    // Blocks until exec succeeds, which closes the pipe and gives 0 bytes, or until an errno
    // arrives. A constructed Process therefore already knows whether its program runs.
    do got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    if (got == sizeof error) {
      error_ = command.args[0] + ": " + std::strerror(error);
      // Collects the failed child, which would otherwise stay behind as a zombie.
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  CloseFd(report[0]);
  if (pid_ <= 0) {
    for (int& fd : parentEnds) CloseFd(fd);
    return;
  }
  in_ = parentEnds[0];
  out_ = parentEnds[1];
  err_ = parentEnds[2];
}

Process::~Process() {
  // The program is ended before its pipes close, so it does not meet a broken pipe while shutting
  // down.
  Stop();
  ClosePipes();
}

Process::Process(Process&& other) noexcept { *this = std::move(other); }

// The program held so far is stopped before the new one is taken over. `other` is left with pid
// -1, so its destructor does not stop the program that moved here.
Process& Process::operator=(Process&& other) noexcept {
  if (this == &other) return *this;
  Stop();
  ClosePipes();
  pid_ = std::exchange(other.pid_, -1);
  ending_ = std::exchange(other.ending_, {});
  error_ = std::move(other.error_);
  in_ = std::exchange(other.in_, -1);
  out_ = std::exchange(other.out_, -1);
  err_ = std::exchange(other.err_, -1);
  pending_ = std::move(other.pending_);
  return *this;
}

void Process::ClosePipes() {
  CloseFd(in_);
  CloseFd(out_);
  CloseFd(err_);
}

void Process::Reap(bool block) {
  // Once the ending is recorded the process id may be given to a new process, so it is never
  // waited for again.
  if (pid_ <= 0 || ending_.ended) return;
  int status = 0;
  struct rusage used {};
  pid_t got;
  // With WNOHANG a running program gives 0, which matches neither case below and changes nothing.
  // wait4 reports the usage of this one child.
  do got = wait4(pid_, &status, block ? 0 : WNOHANG, &used);
  while (got < 0 && errno == EINTR);
  if (got == pid_) {
    ending_ = Ending{};
    ending_.ended = true;
    ending_.status = status;
    ending_.usage.known = true;
    ending_.usage.cpuSeconds =
        used.ru_utime.tv_sec + used.ru_utime.tv_usec / 1e6 + used.ru_stime.tv_sec + used.ru_stime.tv_usec / 1e6;
    ending_.usage.peakMiB = used.ru_maxrss / 1024.0;  // kilobytes on Linux
    ending_.usage.voluntarySwitches = used.ru_nvcsw;
  }
  // Reaped by someone else (a SIGCHLD handler): gone, how is not known.
  if (got < 0 && errno == ECHILD) {
    ending_ = Ending{};
    ending_.ended = true;
  }
}

bool Process::Alive() {
  // This is more than a question: a program that has ended is reaped here and its ending recorded.
  Reap(false);
  return Started() && !ending_.ended;
}

// Blocks while the pipe is full, so a program that stops reading because nobody takes its output
// can hold this up. With the input closed it returns false, even for an empty text.
bool Process::Write(const std::string& text) {
  size_t done = 0;
  while (in_ >= 0 && done < text.size()) {
    const ssize_t wrote = WriteWithoutSignal(in_, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return in_ >= 0;
}

void Process::CloseInput() { CloseFd(in_); }

void Process::CloseOutput() {
  CloseFd(out_);
  // Buffered text goes too, so a later ReadLine returns false and not an old line.
  pending_.clear();
}

// Buffered lines come first, without looking at the clock: "a\nb\n" read in one go gives "a" now
// and "b" on the next call. When time runs out, an unfinished line stays in pending_ and can be
// completed later.
bool Process::ReadLine(std::string& line, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  for (;;) {
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    if (out_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[4096];
    const ssize_t got = read(out_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      CloseFd(out_);
      if (pending_.empty()) return false;
      // At the end of the output, text without a closing newline counts as a last line.
      line = std::exchange(pending_, {});
      return true;
    }
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

std::string Process::ReadOutput(std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  // Starts with what ReadLine had read ahead, or that text would be missing. The result looks the
  // same whether the output ended or the time ran out.
  std::string text = std::exchange(pending_, {});
  while (out_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{out_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    const ssize_t got = read(out_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) CloseFd(out_);
    else text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

void Process::Signal(int signal) {
  // Alive reaps an ended program, so the signal can't go to a stranger that was given the same
  // process id.
  if (Alive()) kill(pid_, signal);
}

bool Process::Wait(std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  // Alive is asked before the clock, so a limit of 0 still notices a program that has already
  // ended.
  while (Alive()) {
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

const Ending& Process::Wait() {
  Reap(true);
  return ending_;
}

void Process::Stop(std::chrono::milliseconds grace) {
  if (!Alive()) return;
  kill(pid_, SIGTERM);
  if (!Wait(grace)) Kill();
}

void Process::Kill() {
  if (!Alive()) return;
  kill(pid_, SIGKILL);
  // Waiting without a limit is possible here because SIGKILL can be neither caught nor ignored.
  Reap(true);
}

Result Run(Command command, const std::string& input, std::chrono::milliseconds limit) {
  // Only streams left at their default are replaced. Without input the program reads from
  // /dev/null, so it finds the end at once.
  if (command.in.kind == Stream::kInherit) command.in = input.empty() ? Stream::Null() : Stream::Pipe();
  if (command.out.kind == Stream::kInherit) command.out = Stream::Pipe();
  if (command.err.kind == Stream::kInherit) command.err = Stream::Pipe();
  Result result;
  Process process(std::move(command));
  result.started = process.Started();
  if (!result.started) {
    result.err = process.Error();
    return result;
  }
  const auto until = Clock::now() + limit;
  size_t written = 0;
  int in = process.InputFd();
  if (in >= 0) {
    // A blocking write of more than the pipe has room for would stop this loop while the program
    // waits for its output to be read, and neither would go on.
    fcntl(in, F_SETFL, fcntl(in, F_GETFL) | O_NONBLOCK);
    if (input.empty()) process.CloseInput(), in = -1;
  }
  int streams[2] = {process.OutputFd(), process.ErrorFd()};
  std::string* texts[2] = {&result.out, &result.err};
  // Until both streams close; once the program has ended, a stream still
  // open is held by a child it left behind: what is there is read, and no
  // more waited for.
  for (;;) {
    std::vector<pollfd> polled;
    for (int fd : streams)
      if (fd >= 0) polled.push_back({fd, POLLIN, 0});
    if (in >= 0) polled.push_back({in, POLLOUT, 0});
    // Asked before the poll on purpose: if the program had ended and the poll then finds nothing,
    // all its output has been read. Asked afterwards, text written between the two would be lost.
    const bool ended = !process.Alive();
    if (polled.empty()) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) {
      result.timedOut = true;
      break;
    }
    // Waits 100 ms at most, so the end of the program is noticed even when a child of it keeps the
    // streams silent and open.
    const int ready = poll(polled.data(), polled.size(), static_cast<int>(std::min<long long>(left, 100)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      if (ended) break;
      continue;
    }
    for (const pollfd& p : polled) {
      if (!p.revents) continue;
      if (p.fd == in) {
        const ssize_t wrote = WriteWithoutSignal(in, input.data() + written, input.size() - written);
        if (wrote > 0) written += static_cast<size_t>(wrote);
        // A full pipe or an interruption is tried again in a later round. Other errors, such as
        // EPIPE from a program that stopped reading, end the feeding but not the run.
        if ((wrote < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
          process.CloseInput();
          in = -1;
        }
        continue;
      }
      for (int i = 0; i < 2; ++i) {
        if (p.fd != streams[i]) continue;
        char buffer[8192];
        // One read per round for a ready stream, so neither output can keep the other or the input
        // waiting. Setting the entry to -1 only ends the polling; Process still owns the
        // descriptor and closes it.
        const ssize_t got = read(p.fd, buffer, sizeof buffer);
        if (got > 0) texts[i]->append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR) streams[i] = -1;
      }
    }
  }
  process.CloseInput();
  if (!result.timedOut) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    // A program may close its outputs and run on, so it gets what is left of the limit, never less
    // than 0.
    result.timedOut = !process.Wait(std::max(left, std::chrono::milliseconds(0)));
  }
  if (result.timedOut) process.Kill();
  // Assigns only the Ending part of the result; the texts, `started` and `timedOut` stay as
  // collected. After a Kill the ending is already recorded, so this returns at once.
  static_cast<Ending&>(result) = process.Wait();
  return result;
}

Result Run(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  Command command;
  command.args = args;
  return Run(std::move(command), {}, limit);
}

}  // namespace test_support
