/*
 * Keeps a hive as a map of keys and translates it to and from a line-based text file in UTF-16LE.
 * A key line opens a section, and the value lines after it belong to that key. Lookups go by
 * case-folded names, while the names as created are stored beside them and are what gets written.
 * A caller takes the lock, loads, works on the map and saves, all while the lock is held. Loading
 * accepts a file whole or not at all, so a partly understood hive does not reach a later save.
 */
#include "hive_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "base/DataFileRead.h"
#include "base/SetAsideDamaged.h"
#include "win32/windows.h"
#include "text_codec.h"

namespace registry::detail {
namespace {

// The first line of every hive file; a file without it is not ours.
const wchar_t kHeader[] = L"Quorvale registry 1";

// A static inside the function is built on first use, so the lock also works for calls made while
// other globals are still being set up.
std::recursive_mutex& ProcessLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Besides the backslash, the two characters that end a key path or a value name are escaped, so
// Unescape stops at the real end. Line breaks become letters because Parse cuts the text into
// lines before it looks at escapes.
std::wstring Escape(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c == L'\\' || c == L'"' || c == L']') {
      out += L'\\';
      out += c;
    } else if (c == L'\n') {
      out += L"\\n";
    } else if (c == L'\r') {
      out += L"\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// Reads an escaped text up to the unescaped terminator; pos ends after it.
bool Unescape(const std::wstring& line, size_t& pos, wchar_t terminator, std::wstring& out) {
  out.clear();
  while (pos < line.size()) {
    wchar_t c = line[pos++];
    if (c == terminator) return true;
    if (c == L'\\') {
      if (pos >= line.size()) return false;
      wchar_t e = line[pos++];
      // Any escaped character other than n and r stands for itself, which covers the backslash,
      // the quote and the bracket.
      out += e == L'n' ? L'\n' : e == L'r' ? L'\r' : e;
    } else {
      out += c;
    }
  }
  return false;
}

std::wstring Hex(const std::string& bytes) {
  static const wchar_t digits[] = L"0123456789abcdef";
  std::wstring out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

bool Unhex(const std::wstring& text, std::string& out) {
  if (text.size() % 2) return false;
  out.clear();
  auto nibble = [](wchar_t c) -> int {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// On false the hive may already hold the keys read so far; LoadHive empties it again.
bool Parse(const std::wstring& text, Hive& hive) {
  std::vector<std::wstring> lines;
  std::wstring line;
  for (wchar_t c : text) {
    if (c == L'\n') {
      if (!line.empty() && line.back() == L'\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // Text left over after the last line break means the file was cut short, so the whole of it is
  // refused.
  if (!line.empty()) return false;  // every line ends with CR LF
  if (lines.empty() || lines[0] != kHeader) return false;
  // Stays null until the first key line, so a value line before it is refused. The pointer remains
  // good while more keys are added, because std::map does not move its elements.
  Key* current = nullptr;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::wstring& l = lines[i];
    if (l.empty()) continue;
    size_t pos = 1;
    if (l[0] == L'[') {
      std::wstring path;
      if (!Unescape(l, pos, L']', path) || pos != l.size()) return false;
      // A key listed twice opens the same Key again, and its values are merged.
      current = &hive.Create(path, nullptr);
    } else if (l[0] == L'"' && current) {
      Value v;
      if (!Unescape(l, pos, L'"', v.name) || pos >= l.size() || l[pos] != L'=') return false;
      // A value line such as "Path"=1:41000000 splits here into type 1 and the four bytes 41 00 00
      // 00. The search starts after the closing quote, so a colon inside the name does no harm.
      size_t colon = l.find(L':', pos + 1);
      if (colon == std::wstring::npos) return false;
      try {
        v.type = static_cast<unsigned>(std::stoul(l.substr(pos + 1, colon - pos - 1)));
      } catch (...) {
        return false;
      }
      if (!Unhex(l.substr(colon + 1), v.data)) return false;
      // When a name occurs twice under one key, the later line wins.
      current->values[FoldCase(v.name)] = v;
    } else {
      return false;
    }
  }
  return true;
}

// Hives are a few kilobytes; a file this large is no hive of ours, and
// reading it whole would hold up every registry call.
constexpr size_t kLargestHive = 16 * 1024 * 1024;

}  // namespace

// Skips a separator at the start or after another one and drops one at the end: "" with "\A\\B\"
// becomes "A\B", and an empty sub gives base back.
std::wstring JoinKeyPath(const std::wstring& base, const std::wstring& sub) {
  std::wstring joined = base + L"\\" + sub, out;
  for (wchar_t c : joined) {
    if (c == L'\\' && (out.empty() || out.back() == L'\\')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == L'\\') out.pop_back();
  return out;
}

Key* Hive::Find(const std::wstring& path) {
  auto it = keys.find(FoldCase(path));
  return it == keys.end() ? nullptr : &it->second;
}

// For "A\B" the loop visits "A" and then "A\B". Keys that exist keep the case they have, as only a
// newly inserted one gets its path set. The reference returned lasts until that key is removed.
Key& Hive::Create(const std::wstring& path, bool* created) {
  if (created) *created = false;
  size_t pos = 0;
  Key* key = nullptr;
  // The root and every key on the way down exist once the path does.
  for (;;) {
    size_t next = path.find(L'\\', pos);
    std::wstring prefix = next == std::wstring::npos ? path : path.substr(0, next);
    auto [it, inserted] = keys.try_emplace(FoldCase(prefix));
    if (inserted) {
      it->second.path = prefix;
      if (created) *created = true;
    }
    key = &it->second;
    if (next == std::wstring::npos || path.empty()) break;
    pos = next + 1;
  }
  // The root must be found under the empty path even in a new hive, since a predefined key
  // resolves to that path.
  keys.try_emplace(L"");
  return *key;
}

bool Hive::HasSubKeys(const std::wstring& path) const {
  // The trailing separator keeps "software\apple" from counting as a child of "software\app". For
  // the root the prefix is emptied, so every other key counts.
  std::wstring prefix = FoldCase(path) + L"\\";
  if (path.empty()) prefix.clear();
  for (const auto& [folded, key] : keys)
    if (!folded.empty() && folded.compare(0, prefix.size(), prefix) == 0 && folded != FoldCase(path)) return true;
  return false;
}

void Hive::Remove(const std::wstring& path, bool recursive) {
  std::wstring folded = FoldCase(path);
  keys.erase(folded);
  if (!recursive) return;
  std::wstring prefix = folded + L"\\";
  for (auto it = keys.begin(); it != keys.end();) {
    // erase returns the next element, as the iterator to the erased one can no longer be advanced.
    if (it->first.compare(0, prefix.size(), prefix) == 0) it = keys.erase(it);
    else ++it;
  }
}

// Threads are held off by the mutex and other processes by the flock. The lock lies on a file of
// its own because saving renames a new file over the hive, and a lock on the old file would not
// cover the new one.
HiveLock::HiveLock(const std::wstring& hiveFile) {
  ProcessLock().lock();
  std::string lockPath = ToUtf8(hiveFile) + ".lock";
  fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ >= 0) {
    // A signal can interrupt the wait, which is then started again.
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

HiveLock::~HiveLock() {
  // Undoes the constructor in reverse, so the next thread enters only after this one has let go of
  // the file.
  if (fd_ >= 0) close(fd_);  // closing releases the flock
  ProcessLock().unlock();
}

bool LoadHive(const std::wstring& file, Hive& hive) {
  hive = Hive();
  const base::datafile::ReadResult read = base::datafile::ReadDataFile(file, kLargestHive);
  if (read.status == base::datafile::ReadStatus::kMissing) return true;
  if (read.status == base::datafile::ReadStatus::kUnreadable) {
    OutputDebugStringW((read.problem + L"; the registry is not read\r\n").c_str());
    return false;
  }
  std::wstring problem = read.problem;
  if (read.status == base::datafile::ReadStatus::kOk) {
    const std::string& raw = read.bytes;
    if (raw.size() >= 2 && raw.compare(0, 2, "\xFF\xFE") == 0 && Parse(FromUtf16Le(raw.substr(2)), hive)) return true;
    // Parse may have stopped halfway; the keys it had added must not pass for the hive.
    hive = Hive();
    problem = raw.size() < 2 || raw.compare(0, 2, "\xFF\xFE") != 0 ? L"it does not start with the UTF-16LE mark"
                                                                   : L"its text is not a hive's";
  }
  // A damaged file that stays where it is would be replaced by the next
  // save: refuse the hive unless it could be set aside.
  const base::damaged::SetAsideOutcome aside = base::damaged::SetAsideDamagedDataFile(file, problem);
  OutputDebugStringW((aside.line + L"\r\n").c_str());
  return aside.moved;
}

bool SaveHive(const std::wstring& file, const Hive& hive) {
  std::wstring text = std::wstring(kHeader) + L"\r\n";
  for (const auto& [folded, key] : hive.keys) {
    // The root needs no line of its own unless it has values; then it is written as "[]", which
    // Parse reads back as the empty path.
    if (folded.empty() && key.values.empty()) continue;
    text += L"[" + Escape(key.path) + L"]\r\n";
    for (const auto& [vf, v] : key.values)
      text += L"\"" + Escape(v.name) + L"\"=" + std::to_wstring(v.type) + L":" + Hex(v.data) + L"\r\n";
  }
  std::wstring problem;
  if (base::datafile::ReplaceDataFile(file, "\xFF\xFE" + ToUtf16Le(text), problem)) return true;
  OutputDebugStringW((problem + L"\r\n").c_str());
  return false;
}

}  // namespace registry::detail
