// What the program, run as its own process, leaves for a test to read: the
// recordings its list holds and the files in a folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace program_recordings {

// The rows of the program's list of recordings: path and duration text.
std::vector<std::pair<std::string, std::string>> ListedRecordings();
// "hh:mm:ss" in seconds; -1 when the text is not of that form.
int DurationSeconds(const std::string& text);
// The listed duration of `path` in seconds; -1 when it is not listed.
int ListedSeconds(const std::string& path);
// The regular files directly in `dir`.
std::vector<std::string> FilesIn(const std::string& dir);
// Replaces the list of recordings by `count` recordings saved as the
// program saves its list, each a small file made in `folder`, with the
// texts the list shows; their paths in list order (newest first).
std::vector<std::string> SeedListedRecordings(const std::string& folder, int count);

}  // namespace program_recordings
