// What the program writes to its debug log while an instance lives, for a
// test to read back.
#pragma once

#include <mutex>
#include <string>

#include "base/DebugStr.h"

class DebugLog {
 public:
  DebugLog() {
    base::SetDebugSink([this](const std::wstring& text) {
      std::lock_guard<std::mutex> lock(m_lock);
      m_text += text;
    });
  }
  ~DebugLog() { base::SetDebugSink(nullptr); }
  DebugLog(const DebugLog&) = delete;
  DebugLog& operator=(const DebugLog&) = delete;
  std::wstring Text() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_text;
  }

 private:
  std::mutex m_lock;
  std::wstring m_text;
};
