// What a running process has loaded and spent so far, read from /proc:
// for a bench's child while it works (a figure taken after its end would
// miss what it mapped) and for the bench's own process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The shared libraries mapped into process `pid` (0: this process), each
// once, by path; empty when its maps cannot be read.
std::vector<std::string> MappedLibraries(pid_t pid);

// True when one of `libraries` is the library whose file name starts with
// `stem` (say "libavfilter.so").
bool HasLibrary(const std::vector<std::string>& libraries, const std::string& stem);

// Processor seconds process `pid`'s live threads have used so far (0:
// this process); -1 when it cannot be read.
double ProcessCpuSeconds(pid_t pid);
