// Where a recording is kept when the folder it was made in lets other users
// take its names away: a folder of the program's own under the data folder,
// which only the user may enter; and how to tell such a folder.
#pragma once

#include <string>

// "<data folder>/kept-recordings/": made 0700 when missing, made private
// again when it is open to others; only a folder of the user's own, no
// link. Empty, with the reason in `error`, when it cannot be had.
std::string KeptRecordingsFolder(std::string* error);

// Whether users other than this one may remove or rename the files in the
// folder open at `folderFd`: another user's folder (its owner may change
// anything in it), or one its group or everyone may write without the
// sticky bit. True when the folder cannot be read.
bool OthersMayTakeNames(int folderFd);
