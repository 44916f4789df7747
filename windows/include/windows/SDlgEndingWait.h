// What a start shows while it waits for the program that is ending (its
// close waits for a recording to be finished): the "提示" box says so at
// once and offers to give the wait up; it looks at the other program from
// its own loop, so that it paints and answers meanwhile.
#pragma once

#include <functional>
#include <string>

#include "audio/RecorderState.h"
#include "controls/SDlgTip.h"

// The longest a start waits: the ending program's stop gives up waiting
// for the sound server after kRecorderLongestStopWait; its last encode, the
// close, the listing and the settings saved get this much beyond it.
inline constexpr DWORD kEndAfterStopMs = 10000;
inline constexpr DWORD kLongestEndingWaitMs =
    static_cast<DWORD>(std::chrono::milliseconds(kRecorderLongestStopWait).count()) + kEndAfterStopMs;

class SDlgEndingWait : public ORIEL::SDlgTip {
 public:
  // The end code once `ended` has answered true; any other gave the wait up.
  static constexpr INT_PTR kEnded = 20;
  static constexpr UINT kLookMs = 100;

  explicit SDlgEndingWait(std::function<bool()> ended);
  BOOL HandleWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result, DWORD mapId) override;

 private:
  std::function<bool()> ended_;
};

// Waits with the box up until `ended` answers true (then true); false when
// the user gave the wait up. Where the box cannot be made, waits saying
// nothing.
bool WaitForEndingProgram(const std::function<bool()>& ended);
// What a start says when the program it waited for has not ended.
std::wstring EndingOutlastedText(DWORD waitedMs);
