// What the display layer reads of a window in the window table, all at
// once under the table's lock.
#pragma once

#include <string>

#include "win32/types.h"

namespace win32::display {

struct TableFacts {
  bool found = false;
  bool child = false;
  bool messageOnly = false;
  LONG style = 0, exStyle = 0;
  RECT rect{};
  HWND owner = nullptr;
  std::wstring className, title;
  DWORD thread = 0;
};

// `found` is false for a window the table does not hold.
TableFacts factsOf(HWND hwnd);

}  // namespace win32::display
