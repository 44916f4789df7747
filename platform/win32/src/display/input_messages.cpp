/*
 * Pairs each posted input message with the key table as it stands, packs pointer positions and
 * reads class styles.
 */
#include "input_messages.h"

#include <mutex>

#include "../message_queue.h"
#include "../window_table.h"
#include "keyboard.h"

namespace win32::display {

UINT classStyle(HWND hwnd) {
  std::lock_guard<std::mutex> lock(detail::windowLock());
  auto window = detail::lookupWindowLocked(hwnd);
  return window && window->windowClass ? window->windowClass->style : 0;
}

void postInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  detail::postInput(hwnd, message, wParam, lParam, keyStatesNow());
}

LPARAM pointParam(LONG x, LONG y) {
  // Each coordinate keeps its low 16 bits: -5 becomes 0xFFFB, which read as signed is -5 again.
  return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(x)), static_cast<WORD>(static_cast<SHORT>(y)));
}

}  // namespace win32::display
