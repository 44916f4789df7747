/*
 * Runs pactl to load and unload PulseAudio modules. The index pactl prints serves as the handle
 * for unloading; a failed load gives -1, which UnloadModule ignores.
 */
#include "bench_modules.h"

#include <cstdio>
#include <cstdlib>

#include "support/Process.h"

int LoadModule(const std::string& nameAndArgs) {
  // pactl takes the module's name, then its arguments as they are written.
  const size_t space = nameAndArgs.find(' ');
  std::vector<std::string> command = {"pactl", "load-module", nameAndArgs.substr(0, space)};
  // All after the first space stays one argument: "module-null-sink sink_name=a rate=48000" passes
  // "sink_name=a rate=48000" whole.
  if (space != std::string::npos) command.push_back(nameAndArgs.substr(space + 1));
  const test_support::Result loaded = test_support::Run(command);
  if (!loaded.Succeeded()) return -1;
  try {
    return std::stoi(loaded.out);
  } catch (const std::exception&) {
    return -1;
  }
}

void UnloadModule(int index) {
  if (index < 0) return;
  if (!test_support::Run({"pactl", "unload-module", std::to_string(index)}).Succeeded())
    std::fprintf(stderr, "could not unload module %d\n", index);
}
