#include "logic/RecordingJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/CodePage.h"
#include "base/DataFileRead.h"
#include "base/DebugStr.h"
#include "base/SetAsideDamaged.h"

namespace {

// Entries are UTF-8 paths, each ended by a NUL byte: no path can hold one.
// The file a path named when it was added follows it as an entry of its
// own, "#file <identity>" (RecordingFileIdentity): no full path starts
// with '#'.
constexpr char kFileMark[] = "#file ";
// The file to be renamed over it, "#replacement <identity>", after its
// "#file" (an earlier version's reader skips it, as a name it cannot use).
constexpr char kReplacementMark[] = "#replacement ";

std::string Encode(const std::vector<CRecordingJournal::Entry>& entries) {
  std::string bytes;
  for (const CRecordingJournal::Entry& entry : entries) {
    bytes += WStringToUtf8Ret(entry.path);
    bytes += '\0';
    if (!entry.file.empty()) {
      bytes += kFileMark + entry.file;
      bytes += '\0';
    }
    if (!entry.replacement.empty()) {
      bytes += kReplacementMark + entry.replacement;
      bytes += '\0';
    }
  }
  return bytes;
}

// The list holds the one or two recordings being written; a file this
// large is no list of ours (and would hold up the start).
constexpr size_t kLargestJournal = 1024 * 1024;
constexpr size_t kMostEntries = 256;

}  // namespace

namespace {

// "<dev>:<ino>", then ":<seconds>.<nanoseconds>" of its birth where the
// file system keeps one.
std::string IdentityOf(const struct statx& st) {
  if (!S_ISREG(st.stx_mode)) return {};
  std::string identity = std::to_string(makedev(st.stx_dev_major, st.stx_dev_minor)) + ":" + std::to_string(st.stx_ino);
  if (st.stx_mask & STATX_BTIME) {
    char birth[40];
    std::snprintf(birth, sizeof birth, ":%lld.%09u", static_cast<long long>(st.stx_btime.tv_sec), st.stx_btime.tv_nsec);
    identity += birth;
  }
  return identity;
}

struct ParsedIdentity {
  std::string inode, birth;  // birth empty when not noted
};

bool Parse(const std::string& identity, ParsedIdentity& parsed) {
  const size_t first = identity.find(':');
  if (first == std::string::npos) return false;
  const size_t second = identity.find(':', first + 1);
  parsed.inode = identity.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  parsed.birth = second == std::string::npos ? std::string() : identity.substr(second + 1);
  return !parsed.inode.empty();
}

}  // namespace

std::string RecordingFileIdentity(const std::wstring& path) {
  struct statx st {};
  if (::statx(AT_FDCWD, WStringToUtf8Ret(path).c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
    return {};
  return IdentityOf(st);
}

std::string RecordingFileIdentity(int fd) {
  struct statx st {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return {};
  return IdentityOf(st);
}

bool SameRecordingFile(const std::string& recorded, const std::string& current) {
  if (recorded.empty() || current.empty()) return false;
  ParsedIdentity a, b;
  if (!Parse(recorded, a) || !Parse(current, b)) return recorded == current;
  if (a.inode != b.inode) return false;
  // A birth to the nanosecond tells the file apart from any other that
  // got its inode number: one made there since the recording was removed,
  // or one of another file system (a tmpfs numbers its files from 1).
  // Without it on either side (an identity the recorder handed on, a FUSE
  // folder), the inode alone decides.
  return a.birth.empty() || b.birth.empty() || a.birth == b.birth;
}

CRecordingJournal::CRecordingJournal(std::wstring path) : m_path(std::move(path)) {}

std::vector<CRecordingJournal::Entry> CRecordingJournal::ReadLocked() const {
  std::vector<Entry> entries;
  if (m_path.empty()) return entries;
  const base::datafile::ReadResult read = base::datafile::ReadDataFile(m_path, kLargestJournal);
  if (read.status == base::datafile::ReadStatus::kMissing) return entries;
  if (read.status == base::datafile::ReadStatus::kUnreadable) {
    base::OutputDebugText(read.problem + L"\r\n");
    return entries;
  }
  if (base::datafile::IsForeign(read.status)) {
    // Not a list of ours: kept aside, and the next write starts anew.
    base::OutputDebugText(base::damaged::SetAsideDamagedDataFile(m_path, read.problem).line + L"\r\n");
    return entries;
  }
  const std::string& bytes = read.bytes;
  const size_t markLength = sizeof kFileMark - 1, replacementLength = sizeof kReplacementMark - 1;
  size_t start = 0;
  for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    // A last entry without its NUL was never completely written: dropped.
    if (end == start) continue;
    if (bytes.compare(start, markLength, kFileMark) == 0) {
      if (!entries.empty() && entries.back().file.empty())
        entries.back().file = bytes.substr(start + markLength, end - start - markLength);
      continue;
    }
    if (bytes.compare(start, replacementLength, kReplacementMark) == 0) {
      if (!entries.empty() && entries.back().replacement.empty())
        entries.back().replacement = bytes.substr(start + replacementLength, end - start - replacementLength);
      continue;
    }
    if (bytes[start] == '#') continue;  // a mark of a later version
    if (entries.size() < kMostEntries) entries.push_back({Utf8ToWStringRet(bytes.substr(start, end - start)), {}, {}});
  }
  return entries;
}

bool CRecordingJournal::WriteLocked(const std::vector<Entry>& entries) {
  if (m_path.empty()) return false;
  const std::string path = WStringToUtf8Ret(m_path);
  struct stat st {};
  const bool link = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  // An empty list is no file, unless the file is reached through a link:
  // the link stays, and the file behind it is emptied.
  if (entries.empty() && !link) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  std::wstring problem;
  if (base::datafile::ReplaceDataFile(m_path, Encode(entries), problem)) return true;
  base::OutputDebugText(L"the list of recordings being written could not be saved: " + problem + L"\r\n");
  return false;
}

namespace {

template <typename Match>
bool EraseEntries(std::vector<CRecordingJournal::Entry>& entries, Match match) {
  auto kept = std::remove_if(entries.begin(), entries.end(), match);
  if (kept == entries.end()) return false;
  entries.erase(kept, entries.end());
  return true;
}

}  // namespace

bool CRecordingJournal::Add(const std::wstring& recording) {
  std::lock_guard<std::mutex> lock(m_lock);
  std::vector<Entry> entries = ReadLocked();
  for (Entry& entry : entries) {
    if (entry.path != recording) continue;
    // Named before its file was made: which file it is is known now.
    if (!entry.file.empty()) return true;
    entry.file = RecordingFileIdentity(recording);
    return entry.file.empty() || WriteLocked(entries);
  }
  entries.push_back({recording, RecordingFileIdentity(recording), {}});
  return WriteLocked(entries);
}

bool CRecordingJournal::Replacing(const std::wstring& recording, const std::string& identity, bool done) {
  std::lock_guard<std::mutex> lock(m_lock);
  std::vector<Entry> entries = ReadLocked();
  Entry* entry = nullptr;
  for (Entry& e : entries)
    if (e.path == recording) entry = &e;
  if (!entry) {
    entries.push_back({recording, {}, {}});
    entry = &entries.back();
  }
  if (done) {
    if (entry->file == identity && entry->replacement.empty()) return true;
    entry->file = identity;
    entry->replacement.clear();
  } else {
    if (entry->replacement == identity) return true;
    entry->replacement = identity;
  }
  return WriteLocked(entries);
}

bool CRecordingJournal::Remove(const std::wstring& recording) {
  std::lock_guard<std::mutex> lock(m_lock);
  std::vector<Entry> entries = ReadLocked();
  if (!EraseEntries(entries, [&](const Entry& entry) { return entry.path == recording; })) return true;
  return WriteLocked(entries);
}

bool CRecordingJournal::Move(const std::wstring& from, const std::wstring& to) {
  std::lock_guard<std::mutex> lock(m_lock);
  std::vector<Entry> entries = ReadLocked();
  bool found = false;
  for (Entry& entry : entries) {
    if (entry.path != from) continue;
    entry.path = to;
    found = true;
  }
  return found && WriteLocked(entries);
}

bool CRecordingJournal::RemoveAll(const std::vector<std::wstring>& recordings) {
  std::lock_guard<std::mutex> lock(m_lock);
  std::vector<Entry> entries = ReadLocked();
  if (!EraseEntries(entries, [&](const Entry& entry) {
        return std::find(recordings.begin(), recordings.end(), entry.path) != recordings.end();
      }))
    return true;
  return WriteLocked(entries);
}

std::vector<std::wstring> CRecordingJournal::Entries() const {
  std::vector<std::wstring> paths;
  for (Entry& entry : Recorded()) paths.push_back(std::move(entry.path));
  return paths;
}

std::vector<CRecordingJournal::Entry> CRecordingJournal::Recorded() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return ReadLocked();
}
