// The runs in which packets came: a pause of more than 30 ms (or `apart`)
// between two packets starts a new run.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace audio_test {

// The sizes, in packets, of the runs among `arrivals` (in the order they
// came) from `from` on, until `to`; the last run is left out, as what came
// next (a stop, a tap's removal) may have cut it.
std::vector<size_t> ArrivalRuns(const std::vector<std::chrono::steady_clock::time_point>& arrivals,
                                std::chrono::steady_clock::time_point from,
                                std::chrono::steady_clock::time_point to = std::chrono::steady_clock::time_point::max(),
                                std::chrono::milliseconds apart = std::chrono::milliseconds(30));
// Run sizes as a message shows them, and their median (0 for none).
std::string DescribeRuns(const std::vector<size_t>& runs);
size_t MedianRun(std::vector<size_t> runs);

}  // namespace audio_test
