// A recorder listener that keeps every event, and a scratch folder, for the
// recorder's tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "recorder-api/OutputCall.h"

namespace audio_test {

class EventLog : public IOutputCall {
 public:
  int OnOutput(COutputCallInfo* info) override;
  // Waits until an event of `type` has arrived; false after `limit`.
  bool WaitFor(int type, std::chrono::milliseconds limit = std::chrono::seconds(10));
  std::vector<COutputCallInfo> Events();
  // Forgets the events so far (between recordings of one test).
  void Clear();
  std::vector<int> Types();
  // The files opened without an error, in the order they were opened.
  std::vector<std::string> OpenedPaths();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<COutputCallInfo> events_;
};

// An end's note without the note of the server's gaps the recorder puts
// last, when it has one (a loaded machine's server can leave a gap in any
// take, and the recorder rightly tells it). The note is returned whole when
// what stands last is not that note in the recorder's own words.
std::wstring WithoutToldGaps(const std::wstring& note);

// A fresh folder under /tmp, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::string& path() const { return path_; }
  std::vector<std::string> Files() const;  // sorted full paths

 private:
  std::string path_;
};

}  // namespace audio_test
