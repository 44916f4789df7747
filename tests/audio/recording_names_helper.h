#pragma once

#include <chrono>
#include <string>

namespace audio_test {

// The local time a recording's file name gives, e.g.
// ".../2026-12-11__19-31-02-0457.m4a"; false for another name.
bool TimeFromName(const std::string& path, std::chrono::system_clock::time_point& time);

}  // namespace audio_test
