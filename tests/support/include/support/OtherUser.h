#pragma once
// A second local user for tests that run as root: what another user of the
// machine can do in a folder shared with the program's user.

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>

namespace test_support {

// A uid (and gid) that no account and no file of the test uses.
constexpr uid_t kOtherUser = 47111;

// Runs `body` in a forked child that has become `uid` (gid the same, no
// supplementary groups) for good; its result is the child's exit code.
// -1 when the child could not be started or become that user.
int RunAsUser(uid_t uid, const std::function<int()>& body);

// A forked child that has become `uid` and runs `body` while the test goes
// on, as another user's program does beside the user's. `body` gets a
// descriptor to write to the test (Read) and one to read from it, which
// reads its end once the test calls CloseInput (or Finish); the child's
// exit code is body's. Plain system calls only in `body`: the test may run threads.
class UserProcess {
 public:
  UserProcess(uid_t uid, const std::function<int(int toTest, int fromTest)>& body);
  ~UserProcess();
  UserProcess(const UserProcess&) = delete;
  UserProcess& operator=(const UserProcess&) = delete;

  // Reads exactly `size` bytes the child wrote; false when it ended first
  // (or never started).
  bool Read(void* data, size_t size);
  // The child's input reads its end from now on.
  void CloseInput();
  // Closes the child's input and waits for its end: its exit code, -1
  // when it could not start, become that user or end by itself.
  int Finish();

 private:
  pid_t child_ = -1;
  int fromChild_ = -1;
  int toChild_ = -1;
};

// The whole process acts as `uid` (effective uid and gid) while this
// lives, and as root again after: for a test whose own code must meet a
// permission that root would pass. Nothing happens when the process is no
// root's (it then already meets permissions).
class ActingAsUser {
 public:
  explicit ActingAsUser(uid_t uid);
  ~ActingAsUser();
  ActingAsUser(const ActingAsUser&) = delete;
  ActingAsUser& operator=(const ActingAsUser&) = delete;
  bool Acting() const { return acting_; }

 private:
  bool acting_ = false;
};

}  // namespace test_support

namespace test_support {

// The kinds of folder a user shares with others: a group's (2775, the
// group the other user's), an open one (0777) and a sticky one (1777, where
// no one may remove or rename another's file).
struct SharedFolderKind {
  const char* name;
  mode_t mode;
  bool othersGroup;
};
constexpr SharedFolderKind kSharedFolderKinds[] = {
    {"group", 02775, true}, {"open", 0777, false}, {"sticky", 01777, false}};
// Makes the folder `path` (owned by the process's user) of that kind.
bool MakeSharedFolder(const std::string& path, const SharedFolderKind& kind);

// What another user does to a file the program has just made in a folder
// they share: the first names that match (after `skip` of them) are taken
// away and a link to `linkTo` is put in their place, as one who wants the
// program's bytes to land in one of its user's own files would.
struct Intrusion {
  std::string prefix;  // the names he acts on start with this...
  std::string suffix;  // ...and end with this
  int skip = 0;        // matching names passed over before he acts
  int times = 1;       // how many he acts on
  std::string linkTo;
};

// Another user who watches a shared folder with inotify and acts on the
// program's new files in the very moment between their creation and the
// program's next step: the program waits for his turn after each file it
// makes there (AwaitTurn, the program's test seam for new outputs), so the
// race is his every time, not by luck of scheduling. He goes on answering
// every creation until stopped, so the program never waits on him in vain.
class RacingUser {
 public:
  RacingUser(uid_t uid, std::string folder, Intrusion what);
  ~RacingUser();
  RacingUser(const RacingUser&) = delete;
  RacingUser& operator=(const RacingUser&) = delete;

  // Starts him; true once his watch is in place.
  bool Start();
  // Stops him: how many files he swapped, -1 when he could not watch or
  // act at all.
  int Stop();
  // For the program's seam (base::SetOutputCreatedHook): returns once the
  // running user, if any, has seen the file at `path` and done his part.
  // Files outside his folder pass at once.
  static void AwaitTurn(const char* path);

 private:
  void Watch();  // the child's loop, plain system calls only
  bool TakeTurn(const std::string& name);

  uid_t uid_;
  std::string folder_;
  Intrusion what_;
  pid_t child_ = -1;
  int acks_ = -1;        // his "seen <name>" lines
  int stop_ = -1;        // closed to stop him
  std::string pending_;  // read from acks_, not yet a whole line
};

// Another user who takes every new file of the program's user in a shared
// folder (whose name ends with `suffix`) away and puts a link to `linkTo`
// in its place, in one rename, for as long as he runs: the name a
// recording starts with, each name a split makes, and whatever name the
// program makes after that (the "(0)" one, while it still copies into it).
// He watches with inotify in a process of his own and nothing waits for
// him: he races the program as a real user would. He reports each name he
// sees, in the order of its events, and whether he took it.
class NameTakingUser {
 public:
  NameTakingUser(uid_t uid, std::string folder, std::string suffix, std::string linkTo);
  ~NameTakingUser();
  NameTakingUser(const NameTakingUser&) = delete;
  NameTakingUser& operator=(const NameTakingUser&) = delete;

  // Starts him; true once his watch is in place.
  bool Start();
  // Waits (at most `within`) until he has seen the file `name` made in his
  // folder and done what he does with it: 1 when he took it, 0 when he
  // could not (a sticky folder), -1 when he did not get to it in time.
  int AwaitTurnOn(const std::string& name, std::chrono::milliseconds within);
  // Waits until he has handled every name made in his folder up to now
  // (a marker file of the test's, made after them, seen by him).
  bool Settle(std::chrono::milliseconds within);
  // The names he took away so far (as far as read).
  std::vector<std::string> Taken() const;
  // Stops him: how many files he took, -1 when he could not watch or act.
  int Stop();

 private:
  bool ReadReports(std::chrono::steady_clock::time_point until);

  uid_t uid_;
  std::string folder_;
  std::string suffix_;
  std::string linkTo_;
  pid_t child_ = -1;
  int reports_ = -1;
  int stop_ = -1;
  int markers_ = 0;
  std::string pending_;
  // His first word on each name: true when he took it.
  std::map<std::string, bool> seen_;
  std::vector<std::string> taken_;
};

}  // namespace test_support
