/*
 * Runs code and file operations as another user, either in a forked child that drops to his ids or
 * by switching this process's effective ids for a while. Two of the classes fork a watcher that
 * learns of new names in a folder through inotify, swaps matching files for links and reports
 * names back over a pipe, so that a test can wait for his turn. Their Start returns true only once
 * the watch is in place. Their Stop closes a pipe the watcher polls and takes the number of swaps
 * from his exit status.
 */
#include "support/OtherUser.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace test_support {

// The body's result travels as an exit status, so only its low 8 bits survive: 256 comes back as
// 0. A body returning 255 or -1 cannot be told from a failed change of ids; both give -1.
int RunAsUser(uid_t uid, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // Only plain system calls after a fork of a threaded process.
    if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(255);
    // _exit skips the exit handlers and buffered output copied from the test process, which would
    // otherwise run or appear twice.
    _exit(body() & 0xff);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}

// Two one-way pipes join the test and the child: `up` carries the child's writes to Read, `down`
// the test's writes to the child. The body gets the child's ends, and its return value becomes the
// exit status that Finish reads.
UserProcess::UserProcess(uid_t uid, const std::function<int(int toTest, int fromTest)>& body) {
  int up[2], down[2];
  if (pipe2(up, O_CLOEXEC) != 0) return;
  if (pipe2(down, O_CLOEXEC) != 0) {
    close(up[0]);
    close(up[1]);
    return;
  }
  child_ = fork();
  if (child_ == 0) {
    close(up[0]);
    // If the child kept this end, its own copy would hold the pipe open and it would never see the
    // end of input after CloseInput.
    close(down[1]);
    // The user id goes last, since without root's rights the process could no longer change its
    // groups.
    if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(255);
    _exit(body(up[1], down[0]) & 0xff);
  }
  // For the same reason the test gives up the child's ends: Read sees the end of the data only
  // when no writer is left.
  close(up[1]);
  close(down[0]);
  fromChild_ = up[0];
  toChild_ = down[1];
}

UserProcess::~UserProcess() {
  Finish();
  if (fromChild_ >= 0) close(fromChild_);
}

// A pipe may deliver fewer bytes than asked for, so this reads on until `size` bytes are there. It
// returns false when the child ends or closes its side earlier; what arrived by then is already in
// `data`.
bool UserProcess::Read(void* data, size_t size) {
  auto* at = static_cast<char*>(data);
  while (size > 0 && fromChild_ >= 0) {
    const ssize_t got = read(fromChild_, at, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    size -= static_cast<size_t>(got);
  }
  return size == 0;
}

void UserProcess::CloseInput() {
  if (toChild_ >= 0) close(toChild_);
  toChild_ = -1;
}

int UserProcess::Finish() {
  // A child that reads until the end of its input can finish only after this, so it must come
  // before the wait.
  CloseInput();
  if (child_ <= 0) return -1;
  int status = 0;
  while (waitpid(child_, &status, 0) < 0)
    if (errno != EINTR) break;
  // A second call, such as the destructor's, then returns -1 without waiting for a process id that
  // may belong to someone else.
  child_ = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}

ActingAsUser::ActingAsUser(uid_t uid) {
  if (geteuid() != 0) return;
  // Only the effective ids change, so the real user id stays root and the destructor can switch
  // back. The group goes first because it can't be changed once the effective user is no longer
  // root. `uid` serves as the group id too.
  acting_ = setegid(uid) == 0 && seteuid(uid) == 0;
}

ActingAsUser::~ActingAsUser() {
  if (!acting_) return;
  // The user comes back first here, as that restores the right to change the group. Going on with
  // the other user's ids would affect all that runs later in this process, so a failure ends it.
  if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
}

}  // namespace test_support

namespace test_support {
namespace {

// Guards g_running and is held for the whole of AwaitTurn. Stop takes it before closing any pipe,
// so a turn being waited for never loses its descriptor.
std::mutex g_turnLock;
RacingUser* g_running = nullptr;

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

// The length check keeps both comparisons inside the name and stops prefix and suffix from sharing
// characters: "ab" does not match prefix "ab" with suffix "b", since 2 is less than 3.
bool Matches(const char* name, const std::string& prefix, const std::string& suffix) {
  const size_t length = strlen(name);
  return length >= prefix.size() + suffix.size() && memcmp(name, prefix.data(), prefix.size()) == 0 &&
         memcmp(name + length - suffix.size(), suffix.data(), suffix.size()) == 0;
}

// In a child forked to act as another user: drops to `uid`, watches
// `folder` for new names and tells the test it is ready; ends the child
// (status 255) where any of it fails. Only plain system calls after a fork
// of a threaded process.
int BecomeWatchingUser(uid_t uid, const std::string& folder, const int ready[2], const int stop[2]) {
  close(ready[0]);
  // The watcher must not keep a writing end of the stop pipe, or closing the test's end would
  // never wake his poll.
  close(stop[1]);
  if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(255);
  const int watch = inotify_init1(IN_CLOEXEC);
  // Files that arrive by rename count as new names as well, hence IN_MOVED_TO. The watch is added
  // with the other user's rights, so he needs read permission on the folder.
  if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) _exit(255);
  const char ok = 'R';
  if (!WriteAll(ready[1], &ok, 1)) _exit(255);
  close(ready[1]);
  return watch;
}

}  // namespace

bool MakeSharedFolder(const std::string& path, const SharedFolderKind& kind) {
  // Created closed to others and opened up last, so nobody gets in before the group is right. The
  // mode is set by chmod because the umask would cut the one given to mkdir.
  if (mkdir(path.c_str(), 0700) != 0) return false;
  if (kind.othersGroup && chown(path.c_str(), geteuid(), kOtherUser) != 0) return false;
  return chmod(path.c_str(), kind.mode) == 0;
}

RacingUser::RacingUser(uid_t uid, std::string folder, Intrusion what)
    : uid_(uid), folder_(std::move(folder)), what_(std::move(what)) {}

RacingUser::~RacingUser() { Stop(); }

bool RacingUser::Start() {
  int ready[2], acks[2], stop[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return false;
  if (pipe2(acks, O_CLOEXEC) != 0 || pipe2(stop, O_CLOEXEC) != 0) return false;
  child_ = fork();
  if (child_ < 0) return false;
  if (child_ == 0) {
    close(acks[0]);
    const int watch = BecomeWatchingUser(uid_, folder_, ready, stop);
    int acted = 0, passed = 0;
    // Events are read in place through a cast pointer, so the buffer needs their alignment.
    alignas(struct inotify_event) char events[8192];
    char path[PATH_MAX];
    for (;;) {
      struct pollfd fds[2] = {{watch, POLLIN, 0}, {stop[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        _exit(254);
      }
      // Stop writes nothing: closing its end raises a hang-up here. It is looked at before the
      // events, so those still queued are dropped.
      if (fds[1].revents != 0) _exit(acted);
      const ssize_t got = read(watch, events, sizeof events);
      if (got <= 0) continue;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
        // Events vary in length; `len` counts the name with its terminating zero and padding, so
        // it leads exactly to the next event.
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        if (event->len == 0) continue;
        const char* name = event->name;
        // `passed` counts matching names. With skip 1 and times 1, the first match finds 0 >= 1
        // false and is left alone, the second finds 1 >= 1 true and is swapped.
        if (acted < what_.times && Matches(name, what_.prefix, what_.suffix) && passed++ >= what_.skip) {
          // He takes the fresh file away and puts his link in its place.
          const size_t folder = folder_.size(), length = strlen(name);
          if (folder + 1 + length < sizeof path) {
            memcpy(path, folder_.c_str(), folder);
            path[folder] = '/';
            memcpy(path + folder + 1, name, length + 1);
            if (unlink(path) == 0 && symlink(what_.linkTo.c_str(), path) == 0) ++acted;
          }
        }
        // Sent after any swap and for names left alone too, so the test waits just as well for a
        // file he does not touch. Statuses from 253 up mean failure to Stop.
        if (!WriteAll(acks[1], name, strlen(name)) || !WriteAll(acks[1], "\n", 1)) _exit(253);
      }
    }
  }
  // The test drops its copies of the child's ends; otherwise the reads of `ready` and `acks_`
  // would hang, not end, if the child died.
  close(ready[1]);
  close(acks[1]);
  close(stop[0]);
  acks_ = acks[0];
  stop_ = stop[1];
  char ok = 0;
  const bool watching = read(ready[0], &ok, 1) == 1 && ok == 'R';
  close(ready[0]);
  if (!watching) return false;
  std::lock_guard<std::mutex> lock(g_turnLock);
  g_running = this;
  return true;
}

// The acks pipe stays open until the child has ended, because a write to a pipe without a reader
// would kill him by SIGPIPE and lose the count.
int RacingUser::Stop() {
  if (child_ < 0) return -1;
  {
    std::lock_guard<std::mutex> lock(g_turnLock);
    if (g_running == this) g_running = nullptr;
  }
  close(stop_);
  int status = 0;
  while (waitpid(child_, &status, 0) < 0)
    if (errno != EINTR) break;
  close(acks_);
  child_ = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) >= 253) return -1;
  return WEXITSTATUS(status);
}

// Text after the matching line stays in pending_ for the next call: from "a\nb" the name "a" is
// taken and "b" waits for its newline. Lines passed over are gone, so names have to be asked for
// in the order they were created.
bool RacingUser::TakeTurn(const std::string& name) {
  // His lines come in the order of the creations he saw; lines for other
  // names (his own link, files others made) are passed over.
  for (;;) {
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (line == name) return true;
      continue;
    }
    char buffer[512];
    const ssize_t got = read(acks_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // he is gone: nothing to wait for
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

void RacingUser::AwaitTurn(const char* path) {
  std::lock_guard<std::mutex> lock(g_turnLock);
  if (g_running == nullptr) return;
  const std::string full(path);
  const size_t slash = full.find_last_of('/');
  // Folders are compared as text, so the path has to spell the folder exactly as the constructor
  // was given it.
  if (slash == std::string::npos || full.substr(0, slash) != g_running->folder_) return;
  g_running->TakeTurn(full.substr(slash + 1));
}

}  // namespace test_support

namespace test_support {

NameTakingUser::NameTakingUser(uid_t uid, std::string folder, std::string suffix, std::string linkTo)
    : uid_(uid), folder_(std::move(folder)), suffix_(std::move(suffix)), linkTo_(std::move(linkTo)) {}

NameTakingUser::~NameTakingUser() { Stop(); }

bool NameTakingUser::Start() {
  int ready[2], reports[2], stop[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return false;
  if (pipe2(reports, O_CLOEXEC) != 0 || pipe2(stop, O_CLOEXEC) != 0) return false;
  // Everything the child needs, made before the fork.
  const std::string tmp = folder_ + "/.his-link";
  child_ = fork();
  if (child_ < 0) return false;
  if (child_ == 0) {
    close(reports[0]);
    const int watch = BecomeWatchingUser(uid_, folder_, ready, stop);
    int acted = 0;
    alignas(struct inotify_event) char events[8192];
    char path[PATH_MAX];
    for (;;) {
      struct pollfd fds[2] = {{watch, POLLIN, 0}, {stop[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        _exit(254);
      }
      // Capped because an exit status holds 8 bits and 253 to 255 stand for failure.
      if (fds[1].revents != 0) _exit(acted > 250 ? 250 : acted);
      const ssize_t got = read(watch, events, sizeof events);
      if (got <= 0) continue;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        if (event->len == 0) continue;
        const char* name = event->name;
        const size_t folder = folder_.size(), length = strlen(name);
        if (folder + 1 + length >= sizeof path) continue;
        memcpy(path, folder_.c_str(), folder);
        path[folder] = '/';
        memcpy(path + folder + 1, name, length + 1);
        // Only a file of someone else's: his own links come back as events.
        struct stat st {};
        bool took = false;
        // lstat does not follow links, so a name that already holds his link is not a regular file
        // and is left alone. Without this he would answer his own renames forever.
        if (Matches(name, "", suffix_) && lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid != uid_) {
          unlink(tmp.c_str());
          // The rename puts the link in place in one step, so the name is never missing in
          // between, unlike the unlink and symlink of RacingUser.
          took = symlink(linkTo_.c_str(), tmp.c_str()) == 0 && rename(tmp.c_str(), path) == 0;
          if (took) ++acted;
          else unlink(tmp.c_str());
        }
        // One line per name: "T " in front when he took it, "S " when he left it.
        if (!WriteAll(reports[1], took ? "T " : "S ", 2) || !WriteAll(reports[1], name, length) ||
            !WriteAll(reports[1], "\n", 1))
          _exit(253);
      }
    }
  }
  close(ready[1]);
  close(reports[1]);
  close(stop[0]);
  reports_ = reports[0];
  stop_ = stop[1];
  char ok = 0;
  const bool watching = read(ready[0], &ok, 1) == 1 && ok == 'R';
  close(ready[0]);
  return watching;
}

// Does one poll and one read, then files each complete line under its name; an unfinished one
// stays in pending_. False means that time ran out, the read failed or the child is gone.
bool NameTakingUser::ReadReports(std::chrono::steady_clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  struct pollfd fd = {reports_, POLLIN, 0};
  if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
  char buffer[512];
  const ssize_t got = read(reports_, buffer, sizeof buffer);
  if (got <= 0) return false;
  pending_.append(buffer, static_cast<size_t>(got));
  for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
    const std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    if (line.size() < 3) continue;
    const std::string name = line.substr(2);
    const bool took = line[0] == 'T';
    if (took) taken_.push_back(name);
    // emplace keeps the first report. After a swap the link's own arrival brings an "S" line for
    // the same name, which must not replace the "T".
    seen_.emplace(name, took);
  }
  return true;
}

// Returns 1 when he took the name, 0 when he left it and -1 when no report came in time. Reports
// are kept, so names may be asked for in any order.
int NameTakingUser::AwaitTurnOn(const std::string& name, std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  for (;;) {
    const auto found = seen_.find(name);
    if (found != seen_.end()) return found->second ? 1 : 0;
    if (reports_ < 0 || !ReadReports(until)) return -1;
  }
}

// Events arrive in order, so once the marker is reported, all names created before it have been
// dealt with. The counter gives each marker a new name; a reused one would be answered at once
// from an old report.
bool NameTakingUser::Settle(std::chrono::milliseconds within) {
  // Made by the test's own user, and no name he acts on.
  const std::string marker = ".settled-" + std::to_string(++markers_);
  const std::string path = folder_ + "/" + marker;
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  const bool settled = AwaitTurnOn(marker, within) == 0;
  unlink(path.c_str());
  return settled;
}

// Holds only what has been read from the pipe so far; a Settle beforehand brings it up to date.
std::vector<std::string> NameTakingUser::Taken() const { return taken_; }

int NameTakingUser::Stop() {
  if (child_ < 0) return -1;
  close(stop_);
  int status = 0;
  while (waitpid(child_, &status, 0) < 0)
    if (errno != EINTR) break;
  close(reports_);
  reports_ = -1;
  child_ = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) >= 253) return -1;
  return WEXITSTATUS(status);
}

}  // namespace test_support
