// The recorder alone recording beside the program, both read over the same
// windows of time (interleaved_reference.cpp).
#pragma once

#include <string>
#include <vector>

#include "app_bench.h"

struct PairedRuns {
  std::vector<Cost> program;  // per window
  std::vector<Cost> alone;    // the same windows
};

// Starts the recorder alone (this bench again, --alone-live) while the
// program is in the state to measure, reads both over three windows of
// session.seconds / 3, then ends it. Empty when it did not start.
PairedRuns MeasureAgainstRecorderAlone(AppSession& session);

// Medians of both, the ratio's median and its min and max.
BenchRow DescribePairedRuns(const std::string& measure, const PairedRuns& runs, const std::string& goal);
