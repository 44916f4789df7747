// The update check's tips, in the program's tip dialog: a title, one text,
// an OK button, an optional second button and an optional close button, on
// the modal-dialog stack like every other dialog of the program. Where the
// dialog cannot open (no display, or no framework application holding the
// program's resources: a tool, a test of the check alone) the tip goes to
// standard error and is answered as a user who declines would (OK when it
// is the only choice).
#pragma once

#include <string>

#include "win32/windows.h"

inline constexpr int kTipOk = 1;     // the OK button
inline constexpr int kTipNo = 2;     // the second button, or the window's close
inline constexpr int kTipClose = 8;  // the close button, Esc, or a recall by the dialog stack

struct UpdateTip {
  std::wstring title = L"提示";
  std::wstring text;
  std::wstring okText = L"确定";
  std::wstring noText;   // empty: no second button
  bool closable = true;  // false: no close button
};

// Shows the tip owned by `owner` (may be null) and returns its answer.
int ShowUpdateTip(HWND owner, const UpdateTip& tip);
