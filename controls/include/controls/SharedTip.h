// The one "提示" tip that every message of the program goes through: a
// recording's end (or its start's note), a failed play, the update check's
// and the timer tasks' notices, the questions of the list of recordings.
// While it waits for its answer, further messages join it, each under its
// own heading, rather than a second tip opening over it. A question keeps
// its buttons with its own lines: what joins it goes above them, and a
// question that comes while a message that asks nothing is up takes that
// message's lines over, above its own, in the one window.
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
  ORIEL::SDlgTip* Up() const { return up_.tip; }
  // `lines` of `group` added to the tip that is up, after `heading` when
  // the lines before them are another group's (none with an empty
  // heading); into a question, above the question's own lines. The tip's
  // own lines get their heading once another group's join them. The tip
  // is laid out again and raised. False when no tip is up or there is
  // nothing to add.
  bool Join(uint64_t group, const SStringW& heading, const std::vector<SStringW>& lines);
  // Runs `tip`, which holds `group`'s lines, modal over `owner` as the tip
  // that is up; then what was asked for after its answer, unless an exit
  // recalled it. Its answer. `heading` names its lines once others join
  // them (none: its first line is its heading already); a `question`'s
  // buttons answer its own lines. A question run while a message that
  // asks nothing is up takes that message's lines and ends it (answered
  // with the close button).
  INT_PTR Run(ORIEL::SDlgTip& tip, HWND owner, uint64_t group, const SStringW& heading = SStringW(),
              bool question = false);
  // A message that asks nothing: it joins the tip that is up, under
  // `heading`, or is shown as a tip of its own, titled `title` with the
  // one button `okText`, modal over `owner`. Its answer (OK once joined).
  INT_PTR Tell(HWND owner, const SStringW& heading, const std::vector<SStringW>& lines,
               const SStringW& okText = SStringW(L"确定"), const SStringW& title = SStringW(L"提示"));
  // Runs `then` once the tip that is up has been answered; with no tip up,
  // never.
  void AfterAnswer(std::function<void()> then);

 private:
  struct Shown {
    ORIEL::SDlgTip* tip = nullptr;
    uint64_t group = 0;           // whose lines the tip holds
    uint64_t lastGroupShown = 0;  // whose lines came last (above a question's own)
    SStringW heading;             // of the tip's own lines
    bool headed = false;          // that heading is among the lines
    bool question = false;
    bool ended = false;  // taken over by a question: nothing joins it
    size_t ownAt = 0;    // where the tip's own lines begin
    std::vector<std::function<void()>> after;
  };
  // Puts the tip's own heading over its own lines, once.
  void HeadOwnLines();
  Shown up_;
  uint64_t lastGroupMade_ = 0;
};
