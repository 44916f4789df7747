/*
 * Judges whether a path is one of the recorder's own recordings, and deletes the temporary
 * rewrites left beside journalled ones. A path is tested by its file identity, name, resolved
 * folder, kind and owner, and the answer is a reason for refusal, empty when it is accepted. The
 * clean-up starts from the journal's entries, reads their folders, turns each file name found
 * there back into the recording it would belong to, and unlinks the matches that MayStartChange
 * permits. Nothing is kept between calls.
 */
#include "logic/OwnRecordings.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "audio/AudioFormatTable.h"
#include "base/CodePage.h"
#include "base/DebugStr.h"
#include "logic/FileWriters.h"
#include "logic/RecordingJournal.h"

namespace {

// ".<stem>.rewrite-<6 random>.<ext>"; earlier versions left
// ".<recording>.rewrite".
constexpr wchar_t kRewriteTag[] = L".rewrite-";
constexpr size_t kRandomPart = 6;
constexpr wchar_t kOldRewriteSuffix[] = L".rewrite";

}  // namespace

const wchar_t* const kGone = L"gone";

namespace {

// ASCII digits only; a range past the end of the text is false, but a count of 0 is true, so
// callers must rule out an empty range themselves.
bool Digits(const std::wstring& text, size_t from, size_t count) {
  if (from + count > text.size()) return false;
  for (size_t i = from; i < from + count; ++i)
    if (text[i] < L'0' || text[i] > L'9') return false;
  return true;
}

bool IsWrittenExtension(const std::wstring& extension) {
  for (const CAudioFormat& format : GetOutputFormats())
    if (extension == format.extension.c_str()) return true;
  return false;
}

// The folder with every link and "." or ".." resolved; empty when it
// cannot be.
std::string RealFolder(const std::wstring& folder) {
  // realpath would take a trailing backslash as part of a name, so it is cut here; the trim stops
  // at one character to keep "/" itself.
  std::wstring trimmed = folder;
  while (trimmed.size() > 1 && (trimmed.back() == L'/' || trimmed.back() == L'\\')) trimmed.pop_back();
  char resolved[PATH_MAX];
  if (trimmed.empty() || !::realpath(WStringToUtf8Ret(trimmed).c_str(), resolved)) return {};
  return resolved;
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? L"" : (slash == 0 ? L"/" : path.substr(0, slash));
}

std::wstring NameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool HasRecordingName(const std::wstring& name) {
  // 2024-03-05__14-07-09-0042
  static const wchar_t kForm[] = L"dddd-dd-dd__dd-dd-dd-dddd";
  // The array's size counts the closing null, hence the -1: 25 characters, so a name needs at
  // least 27 to hold a dot and an extension too.
  const size_t stem = sizeof kForm / sizeof kForm[0] - 1;
  if (name.size() <= stem + 1) return false;
  for (size_t i = 0; i < stem; ++i) {
    if (kForm[i] == L'd' ? !Digits(name, i, 1) : name[i] != kForm[i]) return false;
  }
  size_t at = stem;
  // An optional number of one to nine digits may follow: for "(12)" at is 25, close is 28, two
  // digits are checked from 26, and the dot is expected at 29.
  if (name[at] == L'(') {
    const size_t close = name.find(L')', at);
    if (close == std::wstring::npos || close == at + 1 || close - at > 10 || !Digits(name, at + 1, close - at - 1))
      return false;
    at = close + 1;
  }
  if (at >= name.size() || name[at] != L'.') return false;
  return IsWrittenExtension(name.substr(at + 1));
}

std::wstring WhyNotOwnRecording(const std::wstring& path, const std::vector<std::wstring>& outputFolders,
                                const std::string& openedFile) {
  if (path.empty() || path.front() != L'/') return L"not a full path";
  struct stat st {};
  // lstat, not stat, so that a link is judged as itself and can be refused below.
  if (::lstat(WStringToUtf8Ret(path).c_str(), &st) != 0) return kGone;
  // The very file the recorder opened is its recording under any name
  // another program gave it since, and in any folder.
  const bool opened = S_ISREG(st.st_mode) && SameRecordingFile(openedFile, RecordingFileIdentity(path));
  // Being the opened file waives the name and folder tests, but not the owner test at the end.
  if (!opened && !HasRecordingName(NameOf(path))) return L"not the name of a recording";
  const std::string folder = RealFolder(FolderOf(path));
  bool inOutputFolder = false;
  // Both sides are resolved, so an output folder reached through a link still matches. Without the
  // empty check, two folders that cannot be resolved would count as the same one.
  for (const std::wstring& output : outputFolders)
    if (!folder.empty() && RealFolder(output) == folder) inOutputFolder = true;
  if (!inOutputFolder && !opened) return L"not in an output folder";
  if (S_ISLNK(st.st_mode)) return L"a symbolic link";
  if (!S_ISREG(st.st_mode)) return L"no regular file";
  if (st.st_uid != ::geteuid()) return L"a file of another user";
  return {};
}

// Empty when the name is no rewrite. ".A.rewrite-x1Y2z3.ext" has its tag at 2 and the random part
// at 11 to 16, which gives "A" + ".ext".
std::wstring RecordingOfRewrite(const std::wstring& name) {
  if (name.size() < 2 || name[0] != L'.') return {};
  const std::wstring oldSuffix = kOldRewriteSuffix;
  if (name.size() > oldSuffix.size() + 1 &&
      name.compare(name.size() - oldSuffix.size(), oldSuffix.size(), oldSuffix) == 0)
    return name.substr(1, name.size() - 1 - oldSuffix.size());
  const size_t tag = name.rfind(kRewriteTag);
  const size_t random = tag + std::wcslen(kRewriteTag);
  // The npos test comes before random is used, since the sum above wraps without a tag; the size
  // test keeps the index of the dot below in range.
  if (tag == std::wstring::npos || tag < 2 || random + kRandomPart >= name.size()) return {};
  for (size_t i = random; i < random + kRandomPart; ++i)
    if (!std::iswalnum(name[i])) return {};
  if (name[random + kRandomPart] != L'.') return {};
  return name.substr(1, tag - 1) + name.substr(random + kRandomPart);
}

int RemoveLeftRewrites(const std::vector<CRecordingJournal::Entry>& recordings) {
  // Every rewrite beside a journalled recording, then one verdict (and
  // one wait) for all of them.
  std::vector<CStartFile> rewrites;
  for (const CRecordingJournal::Entry& recording : recordings) {
    const std::wstring name = NameOf(recording.path);
    const std::string real = RealFolder(FolderOf(recording.path));
    DIR* dir = real.empty() || !HasRecordingName(name) ? nullptr : ::opendir(real.c_str());
    if (!dir) continue;
    while (const dirent* entry = ::readdir(dir)) {
      // Other files yield an empty text, which never equals name, as that has passed
      // HasRecordingName.
      if (RecordingOfRewrite(Utf8ToWStringRet(entry->d_name)) != name) continue;
      rewrites.push_back({Utf8ToWStringRet(real + "/" + entry->d_name), recording});
    }
    ::closedir(dir);
  }
  if (rewrites.empty()) return 0;
  // Verdicts are matched to rewrites by index, so the list must keep its order from here on.
  const std::vector<CStartVerdict> verdicts = MayStartChange(rewrites, L"remove the rewrite");
  int removed = 0;
  for (size_t i = 0; i < rewrites.size(); ++i) {
    if (!verdicts[i].mayChange) continue;
    // A failed removal is logged and not counted, and the rest are still tried.
    if (::unlink(WStringToUtf8Ret(rewrites[i].path).c_str()) != 0) {
      base::OutputDebugText(L"could not remove " + rewrites[i].path +
                            L", left by a rewrite the end of the program cut short: " +
                            Utf8ToWStringRet(std::strerror(errno)) + L"\r\n");
      continue;
    }
    base::OutputDebugText(L"removed " + rewrites[i].path + L", left by a rewrite the end of the program cut short\r\n");
    ++removed;
  }
  return removed;
}
