// A bench's headline figure as one line that bench/run-figures collects
// into the summary table at the top of docs/performance.md:
//
//   FIGURE<tab>figure=...<tab>value=...<tab>reference=...<tab>goal=...<tab>core=...
//
// Tabs part the fields so that each text may hold spaces. "reference" says
// what the value is measured against, "goal" the bound the code holds it to
// (empty where none is set), and "core" the same cost as a share of one
// core where a ratio alone would hide how small or large it is.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

// printf into a string, for the fields of a figure line.
inline std::string FigureText(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string FigureText(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

inline void PrintFigure(const std::string& figure, const std::string& value, const std::string& reference,
                        const std::string& goal = {}, const std::string& core = {}) {
  std::printf("FIGURE\tfigure=%s\tvalue=%s\treference=%s\tgoal=%s\tcore=%s\n", figure.c_str(), value.c_str(),
              reference.c_str(), goal.c_str(), core.c_str());
  std::fflush(stdout);
}
