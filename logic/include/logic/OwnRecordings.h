// Telling the program's own recordings from anything else a path may name.
// A recording the program opened has the recordings' name form, lies in
// one of its output folders and is a regular file of the user running it;
// a path from a file that can be damaged or written by someone else (the
// journal of recordings being written) is used only when it passes.
#pragma once

#include <string>
#include <vector>

// Whether name (no folder) has the form the recorder gives its files:
// "YYYY-MM-DD__hh-mm-ss-mmmm.ext", maybe with "(n)" before the dot, ext one
// of the formats it writes.
bool HasRecordingName(const std::wstring& name);

// Empty when path is such a recording in one of outputFolders, or, in any
// folder, the very file the recorder opened there (`openedFile`, its
// identity as the journal noted it: a folder the user has left since still
// has its recordings); otherwise why it is not one (kGone when nothing is
// there).
extern const wchar_t* const kGone;
std::wstring WhyNotOwnRecording(const std::wstring& path, const std::vector<std::wstring>& outputFolders,
                                const std::string& openedFile = {});

// A kill while a finished m4a was rewritten in its plain layout leaves the
// hidden ".<stem>.rewrite-<random>.<ext>" beside it (".<name>.rewrite" of
// earlier versions). Removes those of the recording at
// path, and in each of the folders those of any recording; the number
// removed.
int RemoveLeftRewrites(const std::vector<std::wstring>& recordings, const std::vector<std::wstring>& folders);
