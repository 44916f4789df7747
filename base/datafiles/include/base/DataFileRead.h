// Reading and writing the program's data files so that nothing in a data
// file's place can hold up or mislead the program: a reader opens without
// blocking (a named pipe or a device never ends a read), refuses whatever
// is not a regular file, and stops at a size no file of ours reaches; a
// writer replaces the file whole (synced before the rename, so a power cut
// leaves the old file or the new one) and writes through symbolic links,
// never replacing a link by a file.
#pragma once

#include <cstddef>
#include <string>

namespace base::datafile {

enum class ReadStatus {
  kMissing,     // nothing there
  kOk,          // bytes holds the whole file
  kNotRegular,  // a folder, a named pipe, a device, a socket; problem says which
  kTooLarge,    // larger than the limit: no file of ours
  kUnreadable,  // could not be opened or read; problem says why
};

struct ReadResult {
  ReadStatus status = ReadStatus::kMissing;
  std::string bytes;
  std::wstring problem;  // empty for kMissing and kOk
};

// Reads the file at path (links followed) when it is a regular file of at
// most limit bytes.
ReadResult ReadDataFile(const std::wstring& path, size_t limit);

// Whether the status says the thing in the file's place is not a file of
// ours and should be set aside (kUnreadable may be a passing failure).
inline bool IsForeign(ReadStatus status) {
  return status == ReadStatus::kNotRegular || status == ReadStatus::kTooLarge;
}

// The file a path stands for: symbolic links are followed (relative ones
// from the link's folder) up to a path that is no link or is missing. A
// loop is left as it is.
std::wstring FollowLinks(const std::wstring& path);

// Writes bytes to a temporary file beside the file a path stands for,
// syncs it and renames it over that file; false with problem set.
bool ReplaceDataFile(const std::wstring& path, const std::string& bytes, std::wstring& problem);

}  // namespace base::datafile
