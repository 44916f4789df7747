/*
 * Groups packet arrival times into runs parted by pauses, and condenses the run sizes into a text
 * or a median for test checks.
 */
#include "arrival_runs_helper.h"

#include <algorithm>

namespace audio_test {

std::vector<size_t> ArrivalRuns(const std::vector<std::chrono::steady_clock::time_point>& arrivals,
                                std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to,
                                std::chrono::milliseconds apart) {
  std::vector<size_t> sizes;
  for (size_t i = 0; i < arrivals.size(); ++i) {
    if (arrivals[i] < from || arrivals[i] >= to) continue;
    // The empty check comes first, so i - 1 is not read for the first arrival. Arrivals at 0, 10,
    // 50, 60 and 100 ms give 2, 2, 1, and the last is then dropped.
    if (sizes.empty() || arrivals[i] - arrivals[i - 1] > apart) sizes.push_back(0);
    ++sizes.back();
  }
  if (!sizes.empty()) sizes.pop_back();
  return sizes;
}

std::string DescribeRuns(const std::vector<size_t>& runs) {
  std::string sizes;
  for (size_t r : runs) sizes += " " + std::to_string(r);
  return sizes;
}

size_t MedianRun(std::vector<size_t> runs) {
  std::sort(runs.begin(), runs.end());
  // An even count takes the upper middle: 4 and 10 give 10.
  return runs.empty() ? size_t{0} : runs[runs.size() / 2];
}

}  // namespace audio_test
