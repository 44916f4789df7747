// Free names for files about to be written. The chosen name is taken with
// an exclusive create, so neither another thread nor another process can
// have its file truncated by the caller's write, and a writer gets the file
// so made open, to write through it rather than through its name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <mutex>

#include "base/ExclusiveFile.h"
#include "base/FileNaming.h"
#include "files/NativePath.h"
#include "files/PathParts.h"
#include "files/StringBridge.h"

namespace {

std::mutex& UniqueNameLock() {
  static std::mutex lock;
  return lock;
}

std::mutex& UniqueNameStdLock() {
  static std::mutex lock;
  return lock;
}

enum class CounterStyle { kParentheses, kPlain };

// The longest file name, in bytes, that Linux file systems take.
constexpr size_t kLongestName = NAME_MAX;

size_t Utf8Length(wchar_t c) {
  const auto code = static_cast<uint32_t>(c);
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

size_t Utf8Length(const std::wstring& text) {
  size_t bytes = 0;
  for (wchar_t c : text) bytes += Utf8Length(c);
  return bytes;
}

// The title cut at a character boundary so that it and the tail (suffix,
// counter and extension) make a file name the file system takes; empty when
// not even one character of the title fits.
std::wstring FittedTitle(const std::wstring& title, const std::wstring& tail) {
  const size_t tailBytes = Utf8Length(tail);
  if (tailBytes >= kLongestName) return std::wstring();
  const size_t budget = kLongestName - tailBytes;
  size_t used = 0;
  size_t kept = 0;
  while (kept < title.size() && used + Utf8Length(title[kept]) <= budget) {
    used += Utf8Length(title[kept++]);
  }
  return title.substr(0, kept);
}

// Candidate n of the search: n = 0 is the title with the suffix, n >= 1
// adds the counter n - 1. Empty when no title fits the name limit.
std::wstring Candidate(const PathParts& parts, const std::wstring& suffix, long long n, CounterStyle style) {
  std::wstring tail = suffix;
  if (n >= 1) {
    const std::wstring counter = std::to_wstring(n - 1);
    tail += style == CounterStyle::kParentheses ? L"(" + counter + L")" : counter;
  }
  if (parts.hasExtension) tail += L"." + parts.extension;
  const std::wstring title = FittedTitle(parts.title, tail);
  if (title.empty() && !parts.title.empty()) return std::wstring();
  return parts.folder + title + tail;
}

// The path as given, its title shortened only when its name is too long.
std::wstring FirstCandidate(const std::wstring& path, const PathParts& parts) {
  const size_t separator = LastPathSeparator(path);
  const std::wstring name = separator == std::wstring::npos ? path : path.substr(separator + 1);
  if (Utf8Length(name) <= kLongestName) return path;
  return Candidate(parts, std::wstring(), 0, CounterStyle::kParentheses);
}

bool NameTaken(const std::string& systemPath) {
  struct stat info;
  return lstat(systemPath.c_str(), &info) == 0;
}

// Something the system or the user himself made, not another user.
bool OwnedByUserOrSystem(const struct stat& info) { return info.st_uid == geteuid() || info.st_uid == 0; }

// Something other than a regular file (a device, a pipe, a socket) of the
// user's own or the system's is at the path, also through a link of the
// caller's own: the place he asked to write to. What another user made is
// not written to: in a shared folder, where the names to come can be
// guessed, a link of his would hand the caller's writes to whatever it
// points at, and a pipe of his would take the recording or hold it up.
bool NamesOtherThanFile(const std::string& systemPath, struct stat* device) {
  struct stat named {};
  if (lstat(systemPath.c_str(), &named) != 0 || !OwnedByUserOrSystem(named)) return false;
  return stat(systemPath.c_str(), device) == 0 && !S_ISREG(device->st_mode);
}

enum class Claim { kTaken, kCreated, kUncreated };

// Creates the name through the one helper for new outputs; the file made
// stays open in `fd`. A name that no longer holds that file once it is made
// (another user took it away at once) is a taken name: the empty file is
// let go and the search goes on. `announce` hears of the name before the
// file is made, and again when it was not made or not kept.
Claim ClaimName(const std::string& systemPath, const std::wstring& name, const ClaimAnnouncer& announce, int* fd) {
  *fd = -1;
  if (NameTaken(systemPath)) return Claim::kTaken;
  if (announce) announce(name, false);
  const int made = base::CreateOutputFile(systemPath, 0666);
  if (made < 0) {
    const int error = errno;
    if (announce) announce(name, true);
    return error == EEXIST ? Claim::kTaken : Claim::kUncreated;
  }
  if (!base::NameHoldsFile(systemPath, made)) {
    close(made);
    if (announce) announce(name, true);
    return Claim::kTaken;
  }
  *fd = made;
  return Claim::kCreated;
}

enum class Mode {
  kFind,             // the first free name, nothing created
  kReserve,          // the first free name, claimed by creating it
  kReserveOrDevice,  // as kReserve, but a path naming a device is taken as it is
};

// A search's result; the claimed file open in `fd` (the caller's to close)
// unless `device` holds the device the path names, not yet opened.
struct SearchResult {
  ClaimedFileName claimed;
  bool isDevice = false;
  struct stat device {};
};

// The search of the unique-name operations: the path itself, then every
// candidate in turn, each turned into its system path once. Every name is
// cut to the file system's limit before it is tried, so the counter never
// pushes a name past it.
SearchResult Search(const std::wstring& path, const std::wstring& suffix, CounterStyle style, Mode mode,
                    const ClaimAnnouncer& announce = {}) {
  const PathParts parts = SplitPathParts(path);
  SearchResult found;
  ClaimedFileName& result = found.claimed;
  result.name = FirstCandidate(path, parts);
  for (long long n = 0; n <= INT_MAX; ++n) {
    if (result.name.empty()) return SearchResult();  // no name of this form fits
    result.systemPath = SystemPathOf(result.name);
    if (mode == Mode::kFind) {
      if (!NameTaken(result.systemPath)) return found;
    } else {
      if (n == 0 && mode == Mode::kReserveOrDevice && NamesOtherThanFile(result.systemPath, &found.device)) {
        found.isDevice = true;
        return found;
      }
      // Only a name that now exists is returned: one that cannot be created
      // (a missing folder, no permission) gives the caller nothing to write.
      const Claim claim = ClaimName(result.systemPath, result.name, announce, &result.fd);
      if (claim == Claim::kCreated) return found;
      if (claim == Claim::kUncreated) return SearchResult();
    }
    result.name = Candidate(parts, suffix, n, style);
  }
  return SearchResult();
}

// The name and its file, for a caller that keeps only the name.
std::wstring NameOnly(SearchResult found) {
  if (found.claimed.fd >= 0) close(found.claimed.fd);
  return found.claimed.name;
}

// The device the search found, opened for writing: only while the path
// still leads to that very device, since a pipe's open may wait for a reader.
ClaimedFileName OpenDevice(SearchResult found) {
  ClaimedFileName& claimed = found.claimed;
  claimed.fd = open(claimed.systemPath.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  struct stat opened {};
  if (claimed.fd >= 0 && (fstat(claimed.fd, &opened) != 0 || opened.st_dev != found.device.st_dev ||
                          opened.st_ino != found.device.st_ino || S_ISREG(opened.st_mode))) {
    close(claimed.fd);
    claimed.fd = -1;
  }
  if (claimed.fd < 0) return ClaimedFileName();
  return claimed;
}

}  // namespace

SStringW MakeUniqueFileName(const SStringW& path, bool convertSuffix) {
  std::lock_guard<std::mutex> guard(UniqueNameLock());
  return ToSString(NameOnly(
      Search(ToStdString(path), convertSuffix ? L"_convert" : L"", CounterStyle::kParentheses, Mode::kReserve)));
}

ClaimedFileName ClaimFileNameForWriting(const std::wstring& path, const ClaimAnnouncer& announce) {
  SearchResult found;
  {
    std::lock_guard<std::mutex> guard(UniqueNameLock());
    found = Search(path, L"", CounterStyle::kParentheses, Mode::kReserveOrDevice, announce);
  }
  return found.isDevice ? OpenDevice(found) : found.claimed;
}

SStringW MakeUniqueNameNoLock(const SStringW& path, bool suffix) {
  return ToSString(
      NameOnly(Search(ToStdString(path), suffix ? L"_pxAudio" : L"", CounterStyle::kParentheses, Mode::kFind)));
}

std::wstring MakeUniqueFileNameStd(const std::wstring& path, bool convertSuffix) {
  std::lock_guard<std::mutex> guard(UniqueNameStdLock());
  return NameOnly(Search(path, convertSuffix ? L"_convert" : L"", CounterStyle::kPlain, Mode::kReserve));
}
