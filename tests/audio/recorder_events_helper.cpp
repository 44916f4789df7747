/*
 * Collects the recorder's callbacks under one mutex, so a test thread can wait for an event type
 * and then read copies of the log. It also strips a trailing gap note from an ending's text and
 * manages a temporary folder for recordings.
 */
#include "recorder_events_helper.h"

#include <stdlib.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>

#include "audio/RecorderTexts.h"
#include "base/CodePage.h"

namespace audio_test {

int EventLog::OnOutput(COutputCallInfo* info) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(*info);
  changed_.notify_all();
  return 0;
}

// The predicate scans the whole log, so an event that came before the call counts at once,
// including one from an earlier recording unless Clear ran between.
bool EventLog::WaitFor(int type, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [&] {
    return std::any_of(events_.begin(), events_.end(), [type](const COutputCallInfo& e) { return e.type == type; });
  });
}

void EventLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.clear();
}

std::vector<COutputCallInfo> EventLog::Events() {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<int> EventLog::Types() {
  std::vector<int> out;
  // Events() takes the non-recursive mutex itself, so it must not be held here; the loop walks a
  // snapshot.
  for (const COutputCallInfo& e : Events()) out.push_back(e.type);
  return out;
}

std::vector<std::string> EventLog::OpenedPaths() {
  std::vector<std::string> out;
  for (const COutputCallInfo& e : Events()) {
    if (e.type == COutputCallInfo::kFileOpened && e.code == 0) out.push_back(WideToUtf8(e.path));
  }
  return out;
}

std::wstring WithoutToldGaps(const std::wstring& note) {
  // The text's words before its figure, to find where it begins.
  const std::wstring text = kTextGapsFilled;
  const std::wstring head = text.substr(0, text.find(L'%'));
  const size_t at = note.rfind(head);
  if (at == std::wstring::npos) return note;
  double seconds = 0;
  if (std::swscanf(note.c_str() + at + head.size(), L"%lf", &seconds) != 1 || seconds <= 0) return note;
  wchar_t said[160];
  std::swprintf(said, sizeof said / sizeof said[0], kTextGapsFilled, seconds);
  // Printing the parsed figure back and comparing through to the end rejects a note with other
  // wording or anything after it.
  if (note.compare(at, std::wstring::npos, said) != 0) return note;
  // Set apart from a note before it by one space.
  if (at == 0) return L"";
  // With "A B" and the gap text at 2, this returns "A".
  return note[at - 1] == L' ' ? note.substr(0, at - 1) : note;
}

ScratchFolder::ScratchFolder() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/recorder-test-XXXXXX";
  if (mkdtemp(pattern)) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::Files() const {
  std::vector<std::string> out;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
    if (entry.is_regular_file()) out.push_back(entry.path().string());
  // Directory iteration has no specified order.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace audio_test
