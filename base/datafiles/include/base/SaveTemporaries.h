// The temporary files of saves that replace a file whole: the new bytes
// go to "<file>.tmp-<pid>-<random>" beside it, which is then renamed over
// the file. A save killed before its rename leaves its temporary behind;
// the program removes those it can prove are left, and no other file.
#pragma once

#include <string>
#include <vector>

namespace base::datafile {

// The mkstemps pattern (no suffix) of this process's temporary for a save
// of `target`: "<target>.tmp-<pid>-XXXXXX". Made with CreateExclusiveFile.
std::string SaveTemporaryPattern(const std::string& target);

// Removes from `folder` the temporaries left by saves that ended: names
// "<file>.tmp-<pid>-<tail>" (tail six letters and digits, or digits alone
// as earlier versions wrote), regular files of this user, whose pid is
// neither this process nor any other live one. Only those of the file
// named `file` when it is not empty. The paths removed.
std::vector<std::string> RemoveLeftSaveTemporaries(const std::string& folder, const std::string& file = "");

}  // namespace base::datafile
