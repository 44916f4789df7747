// Files the program makes where someone else may write: a recording, a
// temporary, a rewrite, a part of a download. Each is created anew, never
// opened when something is already there (a link or a file someone
// planted), and every byte after that goes through the descriptor its
// creation returned: in a shared folder the name can be taken away and
// replaced by a link at any moment, so a name handed on is a name another
// user can swap. Every such writer goes through CreateOutputFile, directly
// or through CreateExclusiveFile.
#pragma once

#include <sys/stat.h>

#include <string>

namespace base {

// The one way the program makes a file it is about to write: `path` created
// anew (O_CREAT|O_EXCL|O_NOFOLLOW, read and write, close-on-exec) with
// `mode` (less the umask). The descriptor, or -1 with errno set (EEXIST
// when anything at all, a dangling link included, is at the name).
int CreateOutputFile(const std::string& path, mode_t mode);

// Creates the file a mkstemps pattern names ("...XXXXXX" and then
// `suffixLength` bytes that stay) through CreateOutputFile, mode 0600, the
// X's replaced by a random part, drawn again while the name is taken. The
// descriptor with the name in `pattern`, or -1 with errno set.
int CreateExclusiveFile(std::string& pattern, int suffixLength);

// The name under which a library that opens files by name (FFmpeg) reaches
// the file open at `fd` itself, whatever has become of the name it was
// made under: "/proc/self/fd/<fd>".
std::string DescriptorPath(int fd);

// Whether `path` still names the file open at `fd` (itself, no link to it).
bool NameHoldsFile(const std::string& path, int fd);

// Gives the file open at `fd` the free name `path` (a hard link made from
// the descriptor, not from any name): EEXIST when anything is there. 0 or
// an errno value.
int LinkOpenFileAt(int fd, const std::string& path);

// Gives the file open at `fd` a further name of a mkstemps pattern, the
// X's drawn as CreateExclusiveFile draws them, linked from the descriptor.
// 0 with the name in `pattern`, or an errno value.
int LinkOpenFileAtFreeName(int fd, std::string& pattern, int suffixLength);

// Puts the file `fresh` names, which must still be the one `made`
// describes (the file made with CreateExclusiveFile, by device and inode),
// in the place of `target` only while `target` is still the file
// `expected` describes (a regular file): what someone put in either place
// meanwhile, a link or another file, stays where it is. The old file is
// removed. 0, or an errno value: ESTALE when either name stands for
// something else.
int ReplaceStillSameFile(const std::string& fresh, const struct stat& made, const std::string& target,
                         const struct stat& expected);

// For tests only: called with the path of each file CreateOutputFile has
// just made, before its creator writes a byte into it, so that a test can
// have another user act in exactly that moment. Null (the default) in
// every run of the program.
using OutputCreatedHook = void (*)(const char* path);
void SetOutputCreatedHook(OutputCreatedHook hook);

}  // namespace base
