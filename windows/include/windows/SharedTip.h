// The one "提示" tip that the program's own news shares: a recording's end
// (or its start's note) and a play that failed. While it waits for its
// answer, further news joins it, each piece under its own heading, rather
// than a second tip opening over it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "strings/SString.h"
#include "win32/windows.h"

namespace ORIEL {
class SDlgTip;
}

class CSharedTip {
 public:
  static CSharedTip& Instance();

  // A new piece of news: its lines stay together, under its heading.
  uint64_t NewGroup() { return ++lastGroupMade_; }
  // The tip up now, or null.
  ORIEL::SDlgTip* Up() const { return up_; }
  // `lines` of `group` added to the tip that is up, after `heading` when
  // the lines before them are another group's (none with an empty
  // heading); the tip is laid out again and raised. False when no tip is
  // up or there is nothing to add.
  bool Join(uint64_t group, const SStringW& heading, const std::vector<SStringW>& lines);
  // Runs `tip`, which holds `group`'s lines, modal over `owner` as the tip
  // that is up; then what was asked for after its answer, unless an exit
  // recalled it. Its answer.
  INT_PTR Run(ORIEL::SDlgTip& tip, HWND owner, uint64_t group);
  // Runs `then` once the tip that is up has been answered; with no tip up,
  // never.
  void AfterAnswer(std::function<void()> then);

 private:
  ORIEL::SDlgTip* up_ = nullptr;
  uint64_t lastGroupShown_ = 0;
  uint64_t lastGroupMade_ = 0;
  std::vector<std::function<void()>> afterAnswer_;
};
