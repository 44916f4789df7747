#pragma once

#include <string>

#include "logic/RecordingJournal.h"
#include "recorder-api/OutputCall.h"

namespace audio_test {

// The program's journalling of a recording, as its controller does it: a
// name before its file is made, the file's identity once it is open.
// Header only: the tests that use it link the logic library, the folder's
// other tests do not.
class Journaller : public IOutputCall {
 public:
  explicit Journaller(CRecordingJournal& journal) : journal_(journal) {}
  void OnFileNaming(const std::wstring& path, bool notMade) override {
    if (notMade) journal_.Remove(path);
    else journal_.Add(path);
  }
  void OnFileReplacing(const std::wstring& path, uint64_t device, uint64_t inode, bool done) override {
    journal_.Replacing(path, std::to_string(device) + ":" + std::to_string(inode), done);
  }
  int OnOutput(COutputCallInfo* info) override {
    if (info->type == COutputCallInfo::kFileOpened && info->code == 0) journal_.Add(info->path);
    return 0;
  }

 private:
  CRecordingJournal& journal_;
};

}  // namespace audio_test
