// Devices a benchmark loads into the test PulseAudio server for its run.
#pragma once

#include <string>

// Runs `pactl load-module ...`; the module index, or -1.
int LoadModule(const std::string& nameAndArgs);
void UnloadModule(int index);
