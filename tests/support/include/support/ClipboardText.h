// Unicode text put on and read from the clipboard as a program does
// (OpenClipboard, SetClipboardData, CloseClipboard). Header only: the
// clipboard is the stand-in platform layer's, which the tests using it link.
#pragma once

#include <cstring>
#include <string>

#include "win32/windows.h"

namespace test_support {

// Puts `text` on the clipboard; whether the clipboard took it.
inline bool SetClipboardText(const std::wstring& text) {
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(memory);
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  const bool ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  CloseClipboard();
  return ok;
}

// The clipboard's text; "<not open>" when it cannot be opened, "<none>" when
// it holds no text.
inline std::wstring ClipboardText() {
  if (!OpenClipboard(nullptr)) return L"<not open>";
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  std::wstring text = data ? static_cast<const wchar_t*>(GlobalLock(data)) : L"<none>";
  CloseClipboard();
  return text;
}

}  // namespace test_support
