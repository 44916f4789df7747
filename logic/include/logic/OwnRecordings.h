// Telling the program's own recordings from anything else a path may name.
// A recording the program opened has the recordings' name form, lies in
// one of its output folders and is a regular file of the user running it;
// a path from a file that can be damaged or written by someone else (the
// journal of recordings being written) is used only when it passes.
#pragma once

#include <string>
#include <vector>

#include "logic/RecordingJournal.h"

// Whether name (no folder) has the form the recorder gives its files:
// "YYYY-MM-DD__hh-mm-ss-mmmm.ext", maybe with "(n)" before the dot, ext one
// of the formats it writes.
bool HasRecordingName(const std::wstring& name);

// Empty when path is such a recording in one of outputFolders, or, in any
// folder and under any name, the very file the recorder opened
// (`openedFile`, its identity as the journal noted it: a folder the user
// has left since still has its recordings, and one another program
// renamed is still the recording); otherwise why it is not one (kGone when
// nothing is there).
extern const wchar_t* const kGone;
std::wstring WhyNotOwnRecording(const std::wstring& path, const std::vector<std::wstring>& outputFolders,
                                const std::string& openedFile = {});

// A kill while a finished m4a was rewritten in its plain layout leaves the
// hidden ".<stem>.rewrite-<random>.<ext>" beside it (".<name>.rewrite" of
// earlier versions). The name of the recording a rewrite's name (no
// folder) is for; empty when it is no rewrite's.
std::wstring RecordingOfRewrite(const std::wstring& name);
// Removes the rewrites left beside each recording the journal names, where
// the start may (MayStartChange, FileWriters.h); the number removed. A
// rewrite of a recording no journal names (another home's, copied in with
// its folder) stays as it is.
int RemoveLeftRewrites(const std::vector<CRecordingJournal::Entry>& recordings);
