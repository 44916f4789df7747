#include "logic/KeptCopies.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "base/CodePage.h"
#include "base/DebugStr.h"
#include "logic/FileWriters.h"
#include "logic/OwnRecordings.h"

namespace kept_copies {

std::string RealFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  char resolved[PATH_MAX];
  return ::realpath(folder.c_str(), resolved) ? resolved : std::string();
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool InOutputFolder(const std::string& path, const std::vector<std::wstring>& outputFolders) {
  const std::string folder = RealFolderOf(path);
  if (folder.empty()) return false;
  for (const std::wstring& output : outputFolders) {
    char resolved[PATH_MAX];
    if (::realpath(WStringToUtf8Ret(output).c_str(), resolved) && folder == resolved) return true;
  }
  return false;
}

// The copy takes the recording's name, or that name with "(n)" before the
// extension when the name was taken in the folder of kept recordings.
bool IsCopyOf(const std::string& copy, const std::string& recording) {
  if (copy == recording) return true;
  const size_t dot = recording.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string stem = recording.substr(0, dot), extension = recording.substr(dot);
  return copy.size() > stem.size() + extension.size() + 2 && copy.compare(0, stem.size() + 1, stem + "(") == 0 &&
         copy.compare(copy.size() - extension.size(), extension.size(), extension) == 0;
}

// Whether the file open at `fd` begins with the bytes the copy holds.
bool BeginsWith(int fd, const std::string& copy, off_t copySize) {
  if (copySize <= 0) return false;
  const size_t count = static_cast<size_t>(std::min<off_t>(copySize, 1 << 16));
  std::vector<char> mine(count), theirs(count);
  const int in = ::open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const bool read = in >= 0 && ::pread(in, mine.data(), count, 0) == static_cast<ssize_t>(count) &&
                    ::pread(fd, theirs.data(), count, 0) == static_cast<ssize_t>(count);
  if (in >= 0) ::close(in);
  return read && mine == theirs;
}

// The recording's own file: at its name, or under any name in its folder
// (another user moved it aside there), a regular file of the user's own
// that is the one the journal noted or, where it noted none (the name was
// taken before the file could be noted), that begins as the copy does and
// holds more. Opened for reading; -1 when gone.
int OpenRecordingFile(const std::string& path, const std::string& identity, const std::string& copy) {
  struct stat copied {};
  if (::lstat(copy.c_str(), &copied) != 0) return -1;
  std::vector<std::string> candidates{path};
  const std::string folder = RealFolderOf(path);
  if (DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) candidates.push_back(folder + "/" + entry->d_name);
    ::closedir(dir);
  }
  for (const std::string& candidate : candidates) {
    struct stat named {};
    if (::lstat(candidate.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != ::geteuid()) continue;
    const int fd = ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (identity.empty() ? st.st_size > copied.st_size && BeginsWith(fd, copy, copied.st_size)
                          : SameRecordingFile(identity, RecordingFileIdentity(fd))))
      return fd;
    if (fd >= 0) ::close(fd);
  }
  return -1;
}

// Appends what `from` holds past the copy's end to the copy.
bool CompleteFrom(int from, const std::string& copy) {
  const int to = ::open(copy.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat source {
  }, target{};
  bool ok = to >= 0 && ::fstat(to, &target) == 0 && ::fstat(from, &source) == 0 && S_ISREG(target.st_mode) &&
            target.st_uid == ::geteuid();
  std::vector<char> buffer(1 << 16);
  for (off_t at = target.st_size; ok && at < source.st_size;) {
    const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
    ok = got > 0 && ::pwrite(to, buffer.data(), static_cast<size_t>(got), at) == got;
    at += got;
  }
  if (ok) ok = ::fsync(to) == 0;
  if (to >= 0 && ::close(to) != 0) ok = false;
  return ok;
}

}  // namespace kept_copies

int FinishKeptCopies(const std::vector<CRecordingJournal::Entry>& entries,
                     const std::vector<std::wstring>& outputFolders) {
  using namespace kept_copies;
  int completed = 0;
  for (size_t k = 0; k < entries.size(); ++k) {
    const std::string copy = WStringToUtf8Ret(entries[k].path);
    // Only the very file copied into: one renamed over it (an m4a's
    // rewrite) was made from a whole copy.
    if (!SameRecordingFile(entries[k].file, RecordingFileIdentity(entries[k].path)) ||
        InOutputFolder(copy, outputFolders) ||
        !WhyNotOwnRecording(entries[k].path, outputFolders, entries[k].file).empty())
      continue;
    // The recording it copies, still journalled: the copy was never known
    // to be whole.
    const CRecordingJournal::Entry* recording = nullptr;
    for (size_t j = 0; j < k; ++j) {
      const std::string path = WStringToUtf8Ret(entries[j].path);
      if (IsCopyOf(NameOf(copy), NameOf(path)) && InOutputFolder(path, outputFolders)) recording = &entries[j];
    }
    if (!recording) continue;
    const std::string original = WStringToUtf8Ret(recording->path);
    const int fd = OpenRecordingFile(original, recording->file, copy);
    struct stat source {
    }, target{};
    if (fd >= 0 && ::fstat(fd, &source) == 0 && ::lstat(copy.c_str(), &target) == 0 &&
        source.st_size <= target.st_size) {
      ::close(fd);  // the copy had come to its end
      continue;
    }
    const std::wstring what =
        L"the program ended while " + entries[k].path + L" was copied from the recording " + recording->path;
    if (fd >= 0 && !MayStartChange(CStartFile{entries[k].path, entries[k]}, L"completion of the copy").mayChange) {
      ::close(fd);
      continue;
    }
    if (fd < 0) {
      base::OutputDebugText(what +
                            L", and the recording's own file is gone: the copy holds what reached it, which "
                            L"may be less than was recorded\r\n");
    } else if (CompleteFrom(fd, copy)) {
      ++completed;
      base::OutputDebugText(what + L": the copy is completed from the recording's own file\r\n");
    } else {
      base::OutputDebugText(what + L": the copy could not be completed from the recording's own file (" +
                            Utf8ToWStringRet(std::strerror(errno)) + L") and holds what reached it\r\n");
    }
    if (fd >= 0) ::close(fd);
  }
  return completed;
}

std::vector<bool> RecordingsWithKeptCopies(const std::vector<CRecordingJournal::Entry>& entries,
                                           const std::vector<std::wstring>& outputFolders) {
  using namespace kept_copies;
  std::vector<bool> kept(entries.size(), false);
  for (size_t k = 0; k < entries.size(); ++k) {
    const std::string copy = WStringToUtf8Ret(entries[k].path);
    if (InOutputFolder(copy, outputFolders)) continue;
    for (size_t j = 0; j < k; ++j) {
      const std::string path = WStringToUtf8Ret(entries[j].path);
      if (IsCopyOf(NameOf(copy), NameOf(path)) && InOutputFolder(path, outputFolders)) kept[j] = true;
    }
  }
  return kept;
}
