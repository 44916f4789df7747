/*
 * Copies a window's table entry into a plain value, so callers can read it after the lock is
 * released.
 */
#include "window_facts.h"

#include <mutex>

#include "../window_table.h"

namespace win32::display {

TableFacts factsOf(HWND hwnd) {
  TableFacts facts;
  // Not a recursive mutex: a thread that already holds the table's lock must not call this.
  std::lock_guard<std::mutex> lock(detail::windowLock());
  auto window = detail::lookupWindowLocked(hwnd);
  if (!window) return facts;
  facts.found = true;
  facts.child = (window->style & WS_CHILD) != 0;
  facts.messageOnly = window->messageOnly;
  facts.style = window->style;
  facts.exStyle = window->exStyle;
  facts.rect = window->rect;
  facts.owner = window->owner;
  // A window without a class gets an empty name.
  facts.className = window->windowClass ? window->windowClass->name : L"";
  facts.title = window->text;
  facts.thread = window->threadId;
  return facts;
}

}  // namespace win32::display
