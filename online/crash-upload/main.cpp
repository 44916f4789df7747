// quorvale-crash-upload <host> [<lifetime seconds>]: started by the crash
// observer of a dying Quorvale, reads the crash report from standard input
// and uploads it.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

#include "online/CrashUploadClient.h"

namespace {

void EndOfLife(int) {
  static const char kNote[] = "quorvale-crash-upload: the crash report's box went unanswered; it is closed\n";
  (void)!write(STDERR_FILENO, kNote, sizeof kNote - 1);
  _exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !argv[1][0]) {
    std::fprintf(stderr, "usage: %s <upload host[:port]> [<lifetime seconds>] < crash-report\n", argv[0]);
    return 2;
  }
  // Nothing keeps the helper past its lifetime, however the service or the
  // user answer: the program it reports on is gone already.
  unsigned lifetime = kCrashHelperLifetimeSeconds;
  if (argc > 2) lifetime = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
  if (lifetime == 0) lifetime = kCrashHelperLifetimeSeconds;
  struct sigaction end {};
  end.sa_handler = EndOfLife;
  sigemptyset(&end.sa_mask);
  sigaction(SIGALRM, &end, nullptr);
  alarm(lifetime);
  const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  return RunCrashUpload(argv[1], text);
}
