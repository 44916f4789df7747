// Keeping the bytes of a damaged file on disk under another name, so that
// the program can start the file anew without losing what was there. Every
// data file of the program (and the registry's store below it) is set
// aside this way, so the copies beside a file are always named alike.
#pragma once

#include <string>

namespace base::damaged {

// Renames path to path + ".damaged" (".damaged-2", ... when that is taken;
// an older copy is never replaced). False with problem set when the file
// cannot be moved.
bool SetAsideDamagedFile(const std::wstring& path, std::wstring& newPath, std::wstring& problem);

struct SetAsideOutcome {
  bool moved = false;
  std::wstring newPath;  // where the damaged thing went; empty when it stayed
  // The one log line: which file, what was wrong, where it went (or why it
  // stayed where it was).
  std::wstring line;
};

// Sets aside the damaged data file at path, whatever it is (bytes that are
// not ours, a folder, a named pipe, a file too large). Behind a symbolic
// link to a regular file the file is set aside and the link stays, so the
// next save writes through it again; any other link is itself moved.
SetAsideOutcome SetAsideDamagedDataFile(const std::wstring& path, const std::wstring& whatIsWrong);

}  // namespace base::damaged
