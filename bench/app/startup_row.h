// The start-up row of the program's bench: the time from starting quorvale
// to its first painted main window over an empty list of recordings and
// over a long one, each in a fresh home of its own, and their ratio. A
// list's length must cost the window nothing: the rows are read while it
// comes up.
#pragma once

#include <string>

struct StartupRow {
  int recordings = 0;
  // Medians over the runs; negative when a window never came up.
  double emptySeconds = -1;
  double listSeconds = -1;
};

// Starts `program` `runs` times over each store (after one run each that
// warms the caches), with the home folders made under `scratch`. Needs
// DISPLAY and PULSE_SERVER.
StartupRow MeasureStartupRow(const std::string& program, const std::string& scratch, int recordings, int runs);

// The row as the table prints it.
struct BenchRow;
BenchRow DescribeStartupRow(const StartupRow& row);
