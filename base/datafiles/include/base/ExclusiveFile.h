// Files the program makes where someone else may write: a temporary, a
// rewrite, a part of a download. Each is created anew under a name with a
// random part, never opened when something is already there (a link or a
// file someone planted), and readable by its user alone until it takes the
// place of the file it is for. Every such writer goes through these two.
#pragma once

#include <sys/stat.h>

#include <string>

namespace base {

// Creates the file a mkstemps pattern names ("...XXXXXX" and then
// `suffixLength` bytes that stay), the X's replaced by a random part:
// O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600, retried under another random part
// while the name is taken. The descriptor (read and write, close-on-exec)
// with the name in `pattern`, or -1 with errno set.
int CreateExclusiveFile(std::string& pattern, int suffixLength);

// Puts the file `fresh` names, which must still be the one `made`
// describes (the file made with CreateExclusiveFile, by device and inode),
// in the place of `target` only while `target` is still the file
// `expected` describes (a regular file): what someone put in either place
// meanwhile, a link or another file, stays where it is. The old file is
// removed. 0, or an errno value: ESTALE when either name stands for
// something else.
int ReplaceStillSameFile(const std::string& fresh, const struct stat& made, const std::string& target,
                         const struct stat& expected);

}  // namespace base
