/*
 * Adds up the time all heard sources were silent together: each source's stretches become sorted,
 * disjoint runs, these are intersected source by source, and the common runs long enough are
 * counted.
 */
#include "HeardSilence.h"

#include <algorithm>
#include <utility>

namespace heard_silence {

namespace {

using Runs = std::vector<std::pair<int64_t, int64_t>>;

// One source's stretches within the file, overlaps merged, in order.
Runs Merged(const std::vector<Stretch>& stretches, int key, int64_t lengthNs) {
  Runs runs;
  for (const Stretch& s : stretches) {
    const int64_t from = std::max<int64_t>(0, s.fromNs), to = std::min(lengthNs, s.toNs);
    if (s.key == key && to > from) runs.emplace_back(from, to);
  }
  std::sort(runs.begin(), runs.end());
  Runs merged;
  // Runs that only touch are joined too: 0 to 5 and 5 to 9 give 0 to 9, so silence put in
  // piecewise is measured whole against the shortest length.
  for (const auto& run : runs) {
    if (!merged.empty() && run.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, run.second);
    else merged.push_back(run);
  }
  return merged;
}

Runs Common(const Runs& a, const Runs& b) {
  Runs both;
  for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    const int64_t from = std::max(a[i].first, b[j].first), to = std::min(a[i].second, b[j].second);
    if (to > from) both.emplace_back(from, to);
    // The run that ends first can meet nothing further on; the other still may.
    if (a[i].second < b[j].second) ++i;
    else ++j;
  }
  return both;
}

}  // namespace

int64_t SilentTogetherNs(const std::vector<Stretch>& stretches, const bool* heard, int keys, int64_t lengthNs,
                         int64_t shortestNs) {
  bool first = true;
  Runs together;
  for (int key = 0; key < keys; ++key) {
    if (!heard[key]) continue;
    const Runs mine = Merged(stretches, key, lengthNs);
    // The first heard source starts the set, since intersecting with the empty one would leave
    // nothing.
    together = first ? mine : Common(together, mine);
    first = false;
  }
  int64_t silent = 0;
  for (const auto& [from, to] : together)
    if (to - from >= shortestNs) silent += to - from;
  return silent;
}

}  // namespace heard_silence
