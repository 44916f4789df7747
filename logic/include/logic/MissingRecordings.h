// A recording the journal names that is not at its path at a start. Its
// entry decides the recording's fate, so it leaves the journal only where
// the recording is shown to be gone: a folder that is not there (a USB
// drive not plugged in, a network folder not mounted yet) keeps it for a
// later start, and a file another program renamed in its folder is found
// by its identity.
#pragma once

#include <string>

#include "logic/RecordingJournal.h"

struct CMissingRecording {
  enum class Fate {
    kMoved,  // found in its folder under another name: `foundAt`
    kWaits,  // its file system is not there: `folder` is waited for
    kGone,   // its folder is there, and the recording is not in it
  };
  Fate fate = Fate::kGone;
  std::wstring foundAt;
  std::wstring folder;
  std::wstring why;  // for the log
};

// Where the recording `entry` names is now, its path holding nothing.
// The folder's own entries are read once; nothing is changed.
CMissingRecording LookForMissingRecording(const CRecordingJournal::Entry& entry);
