// Where a recording is kept when the folder it was made in lets other users
// take its names away: a folder of the program's own that only the user may
// enter, under the data folder, or, when no copy can be made there (its
// volume full), beside the output folder or in the home folder; and how to
// tell such a folder.
#pragma once

#include <string>

// The places a folder of kept recordings is made in, in the order tried.
enum class KeptPlace {
  kDataFolder,    // "<data folder>/kept-recordings/", where they are looked for first
  kOutputVolume,  // in the nearest folder of the user's own, no one else's to write, above the output folder
  kHome,          // "<home>/kept-recordings/"
};
constexpr KeptPlace kKeptPlaces[] = {KeptPlace::kDataFolder, KeptPlace::kOutputVolume, KeptPlace::kHome};

// "<place>/kept-recordings/": made 0700 when missing, made private again
// when it is open to others; only a folder of the user's own, no link.
// Whatever else stands at that name (another user's folder, left while
// the folder above was open to him; a link; a file) is set aside under a
// name of its own, logged, and the user's folder made in its place.
// `outputFolder` is the recording's folder, for kOutputVolume. Empty, with
// the reason in `error`, when it cannot be had.
std::string KeptRecordingsFolder(KeptPlace place, const std::string& outputFolder, std::string* error);

// Whether users other than this one may remove or rename the files in the
// folder open at `folderFd`: another user's folder (its owner may change
// anything in it), or one its group or everyone may write without the
// sticky bit. True when the folder cannot be read.
bool OthersMayTakeNames(int folderFd);
