#include "bench_modules.h"

#include <cstdio>
#include <cstdlib>

int LoadModule(const std::string& nameAndArgs) {
  FILE* pipe = popen(("pactl load-module " + nameAndArgs + " 2>/dev/null").c_str(), "r");
  if (!pipe) return -1;
  int index = -1;
  if (std::fscanf(pipe, "%d", &index) != 1) index = -1;
  pclose(pipe);
  return index;
}

void UnloadModule(int index) {
  if (index < 0) return;
  const std::string command = "pactl unload-module " + std::to_string(index) + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not unload module %d\n", index);
}
