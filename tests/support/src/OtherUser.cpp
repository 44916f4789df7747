#include "support/OtherUser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace test_support {

int RunAsUser(uid_t uid, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // Only plain system calls after a fork of a threaded process.
    if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(255);
    _exit(body() & 0xff);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}

ActingAsUser::ActingAsUser(uid_t uid) {
  if (geteuid() != 0) return;
  acting_ = setegid(uid) == 0 && seteuid(uid) == 0;
}

ActingAsUser::~ActingAsUser() {
  if (!acting_) return;
  if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
}

}  // namespace test_support
