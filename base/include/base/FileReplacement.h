#pragma once
// Replacing a file by a new one written beside it (the new one made with
// base/ExclusiveFile.h's one helper for new outputs and written through its
// descriptor, never reopened by name): where the new bytes go
// when the path is a symbolic link, a hidden temporary name that fits
// wherever the final name fits, and the access rights the replacement takes
// over. Every writer that replaces a user's file follows the same rule: the
// file keeps its mode (and owner, where the process may set it), and a
// link stays a link while its target receives the new bytes.

#include <sys/stat.h>

#include <string>

// The file `path` names once every symbolic link on it is followed, even a
// link to a file that does not exist yet; the path itself when it is no
// link. A link loop gives the last name reached. Only links of the user's
// own (or the system's) are followed: at a link another user made (in a
// shared folder) it stops and gives that link, which a writer then refuses.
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

// A name beside `finalPath` for the file written through `*fd`, for a swap
// into `finalPath`: `*name` (its temporary name) while that still holds the
// file; else a fresh hidden one (as CreateExclusiveTemporary names them,
// with `tag`), written back to `*name`: linked from the descriptor, or,
// when the file has no name left to link from (removed), a new file made
// there with a copy of its bytes, whose descriptor then replaces `*fd`.
// Another user may have swapped the temporary name for a link: the swap
// then moves the file written, not his link. 0 or an errno value.
int NameForOpenFile(int* fd, const std::string& finalPath, const std::string& tag, std::string* name);

// The process's umask, read without changing it (umask() would, for a
// moment, for every thread).
mode_t CurrentUmask();

// Gives `fresh` the permission bits of `original` and, where the process
// may set them, its owner and group (else at least its group). False, with
// errno set, when not even the mode could be set.
bool TakeOverFileAccess(const std::string& fresh, const struct stat& original);
// The same for the file open at `fd`: whatever its name stands for by now.
bool TakeOverFileAccess(int fd, const struct stat& original);
