// A recording whose name another user took away is copied into a folder
// of kept recordings when it ends, and the journal of recordings being
// written names the copy (and its file) before the copy begins. A program
// ended during the copy leaves the copy short: the next start finishes it
// from the recording's own file where that can still be found, and
// otherwise says that the copy may hold less than was recorded.
#pragma once

#include <string>
#include <vector>

#include "logic/RecordingJournal.h"

// For every copy among `entries` whose recording's own entry is still
// there (the copy was not known to be whole): the copy completed from the
// recording's file, found in its folder under any name (by the identity
// the journal noted, or by the bytes the copy begins with); or, when it is
// gone, a line in the debug log. The number
// of copies completed.
int FinishKeptCopies(const std::vector<CRecordingJournal::Entry>& entries,
                     const std::vector<std::wstring>& outputFolders);

// Which of `entries` are recordings the journal names a kept copy of (a
// later entry outside the output folders under its name): such a
// recording's copy is the one the list gets.
std::vector<bool> RecordingsWithKeptCopies(const std::vector<CRecordingJournal::Entry>& entries,
                                           const std::vector<std::wstring>& outputFolders);
