#pragma once
// A second local user for tests that run as root: what another user of the
// machine can do in a folder shared with the program's user.

#include <sys/types.h>

#include <functional>

namespace test_support {

// A uid (and gid) that no account and no file of the test uses.
constexpr uid_t kOtherUser = 47111;

// Runs `body` in a forked child that has become `uid` (gid the same, no
// supplementary groups) for good; its result is the child's exit code.
// -1 when the child could not be started or become that user.
int RunAsUser(uid_t uid, const std::function<int()>& body);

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
