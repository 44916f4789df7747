#pragma once
// Replacing a file by a new one written beside it: where the new bytes go
// when the path is a symbolic link, a hidden temporary name that fits
// wherever the final name fits, and the access rights the replacement takes
// over. Every writer that replaces a user's file follows the same rule: the
// file keeps its mode (and owner, where the process may set it), and a
// link stays a link while its target receives the new bytes.

#include <sys/stat.h>

#include <string>

// The file `path` names once every symbolic link on it is followed, even a
// link to a file that does not exist yet; the path itself when it is no
// link. A link loop gives the last name reached.
std::string FollowFileLinks(const std::string& path);

// A mkstemps pattern for a hidden temporary file beside `finalPath`:
// "<folder>/.<stem><tag>XXXXXX<.ext>". The stem is shortened at a UTF-8
// character boundary so the name is never longer than the longest name the
// file system takes when the final name itself fits. The extension is
// kept so that whatever looks at the name sees the same kind of file; its
// length is returned in `suffixLength` for mkstemps.
std::string TemporaryNamePattern(const std::string& finalPath, const std::string& tag, int* suffixLength);

// Creates the hidden temporary file of TemporaryNamePattern beside
// `finalPath` exclusively (base::CreateExclusiveFile: a random part,
// O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600). The descriptor with the name in
// `path`, or -1 with errno set.
int CreateExclusiveTemporary(const std::string& finalPath, const std::string& tag, std::string* path);

// The process's umask, read without changing it (umask() would, for a
// moment, for every thread).
mode_t CurrentUmask();

// Gives `fresh` the permission bits of `original` and, where the process
// may set them, its owner and group (else at least its group). False, with
// errno set, when not even the mode could be set.
bool TakeOverFileAccess(const std::string& fresh, const struct stat& original);
// The same for the file open at `fd`: whatever its name stands for by now.
bool TakeOverFileAccess(int fd, const struct stat& original);
