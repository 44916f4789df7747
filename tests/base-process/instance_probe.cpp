// Runs the single-instance check in a process of its own.
//   base_instance_probe check [ms]  exit 10 when another instance runs, 11
//                                   when not, 12 when one was ending and
//                                   did not end within ms (default 60000);
//                                   prints "waits" as a wait begins
//   base_instance_probe hold        prints "running" or "first", then keeps
//                                   its instance until standard input closes
//   base_instance_probe end         as hold, the first instance ending
//                                   ("ending") until then
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/SingleInstance.h"
#include "win32/windows.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return 2;
  EndingInstanceWait wait;
  wait.longestMs = argc == 3 ? static_cast<DWORD>(std::atol(argv[2])) : 60000;
  wait.run = [](const std::function<bool()>& ended) {
    std::printf("waits\n");
    std::fflush(stdout);
    while (!ended()) Sleep(20);
    return true;
  };
  const InstanceCheck check = CheckRunningInstance(wait);
  if (std::strcmp(argv[1], "check") == 0)
    return check == InstanceCheck::kFirst ? 11 : check == InstanceCheck::kEndingOutlasted ? 12 : 10;
  const bool end = std::strcmp(argv[1], "end") == 0;
  if (!end && std::strcmp(argv[1], "hold") != 0) return 2;
  if (end && check == InstanceCheck::kFirst) DeclareInstanceEnding();
  std::printf("%s\n", check != InstanceCheck::kFirst ? "running" : end ? "ending" : "first");
  std::fflush(stdout);
  char byte;
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
  ReleaseInstance();
  return 0;
}
