// Path texts: separators, absolute forms, splitting and joining. Nothing
// here touches the file system except the existence tests SplitPath and
// GetParentDir make.
#include <unistd.h>

#include <cerrno>
#include <cwctype>
#include <vector>

#include "base/PathHelpers.h"
#include "files/NativePath.h"
#include "win32/types.h"

namespace {

bool EndsWithSeparator(const std::wstring& path) { return !path.empty() && IsPathSeparator(path.back()); }

// Empty when the current folder cannot be read. The callers append the separator themselves.
std::wstring CurrentFolder() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::wstring();
    buffer.resize(buffer.size() * 2);
  }
  return FromSystemPath(buffer.data());
}

// Resolves "." and ".." and collapses repeated separators; the path is
// absolute and uses '/'. A trailing separator is kept.
std::wstring LexicallyNormal(const std::wstring& absolute) {
  // Works on the text alone: "/a/./b/../c/" keeps the parts "a" and "c" and gives "/a/c/". A ".."
  // at the root is dropped, and one after a link removes the link's name, not the last folder of
  // its target.
  std::vector<std::wstring> parts;
  size_t start = 1;
  // With a trailing separator start reaches size() itself; substr allows that and gives an empty
  // part, which is skipped.
  while (start <= absolute.size()) {
    size_t end = absolute.find(L'/', start);
    if (end == std::wstring::npos) end = absolute.size();
    const std::wstring part = absolute.substr(start, end - start);
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::wstring out = L"/";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += L'/';
    out += parts[i];
  }
  const bool folderForm =
      absolute.size() > 1 && (absolute.back() == L'/' || absolute.ends_with(L"/.") || absolute.ends_with(L"/.."));
  // The root already ends in '/', so "/a/.." gives "/" and not "//".
  if (folderForm && !parts.empty()) out += L'/';
  return out;
}

}  // namespace

void NormalizePathSeparators(std::wstring& path) {
  for (wchar_t& c : path) {
    if (c == L'\\') c = L'/';
  }
}

bool NormalizePath(std::wstring& path) {
  NormalizePathSeparators(path);
  return true;
}

// Makes one key for spellings that differ in case, separator kind or one trailing separator:
// "/Music\Old/" becomes "/music/old". The root becomes an empty key.
void NormalizePathKey(std::wstring& path) {
  NormalizePathSeparators(path);
  for (wchar_t& c : path) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  if (EndsWithSeparator(path)) path.pop_back();
}

// Changes the argument itself and returns a copy of the result. Only one separator goes, and a
// lone "/" becomes empty.
std::wstring RemoveTrailingSeparator(std::wstring& path) {
  if (EndsWithSeparator(path)) path.pop_back();
  return path;
}

void AppendSlash(std::wstring& path) {
  // An empty path stays empty, as a separator would turn "no folder" into the root.
  if (!path.empty() && !EndsWithSeparator(path)) path += L'/';
}

void AppendPathSeparator(std::wstring& path) {
  AppendSlash(path);
  NormalizePathSeparators(path);
}

// False comes only for null. True with an empty out means an empty path, a current folder that
// could not be read, or a result of MAX_PATH characters or more, so callers must test the text
// too. The path is copied before out is cleared, so it may point into out.
bool GetFullPath(const wchar_t* path, std::wstring& out) {
  if (path == nullptr) return false;
  std::wstring full = path;
  out.clear();
  if (full.empty()) return true;
  NormalizePathSeparators(full);
  if (full.front() != L'/') {
    std::wstring cwd = CurrentFolder();
    if (cwd.empty()) return true;
    AppendSlash(cwd);
    full = cwd + full;
  }
  full = LexicallyNormal(full);
  // The result must fit the 260-character buffers callers keep paths in.
  if (full.size() < MAX_PATH) out = full;
  return true;
}

bool SplitPath(const wchar_t* path, std::wstring& drive, std::wstring& folder, std::wstring& name,
               std::wstring& extension, std::wstring& lastFolder, std::wstring& driveFolder) {
  // The results are cleared before path is read, so path must not point into one of them. The
  // drive stays empty.
  drive.clear(), folder.clear(), name.clear(), extension.clear(), lastFolder.clear(), driveFolder.clear();
  std::wstring full;
  if (!GetFullPath(path, full) || full.empty()) return false;
  // An existing folder is all folder and has no name: "/a/b" becomes "/a/b/". When nothing exists
  // there, "b" is taken as the file name.
  if (IsDirectory(full)) AppendPathSeparator(full);

  const size_t sep = full.rfind(L'/');
  std::wstring dir = full.substr(0, sep + 1);
  std::wstring file = full.substr(sep + 1);
  // The extension keeps its dot here: "b.tar.gz" splits into "b.tar" and ".gz".
  const size_t dot = file.rfind(L'.');
  std::wstring stem = dot == std::wstring::npos ? file : file.substr(0, dot);
  std::wstring ext = dot == std::wstring::npos ? std::wstring() : file.substr(dot);
  // The parts must fit the 256-character fields a split fills.
  if (dir.size() > 255 || stem.size() > 255 || ext.size() > 255) return false;

  folder = dir;
  name = stem;
  extension = ext;
  size_t start = 0;
  // Each non-empty piece overwrites the one before, so the deepest folder remains: "/a/b/" ends
  // with "b", and the root leaves lastFolder empty.
  while (start < folder.size()) {
    size_t end = folder.find(L'/', start);
    if (end == std::wstring::npos) end = folder.size();
    if (end > start) lastFolder = folder.substr(start, end - start);
    start = end + 1;
  }
  driveFolder = drive + folder;
  return true;
}

std::wstring GetFileNameOfPath(const std::wstring& path) {
  std::wstring text = path;
  NormalizePathSeparators(text);
  const bool trailing = text.size() > 1 && text.back() == L'/';
  // The search starts before a trailing separator, which stays in the answer: in "/a/b/" it starts
  // at index 3, finds the '/' at 2 and gives "b/".
  const size_t searchEnd = trailing ? text.size() - 2 : std::wstring::npos;
  const size_t sep = text.rfind(L'/', searchEnd);
  if (sep == std::wstring::npos) return text;
  return text.substr(sep + 1);
}

// Returns the extension with its dot, unlike GetFileExtW. A dot before the last separator is part
// of a folder name and gives an empty answer.
std::wstring GetFileExtension(const std::wstring& path) {
  if (path.empty()) return std::wstring();
  const size_t sep = LastPathSeparator(path);
  const size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos || (sep != std::wstring::npos && dot < sep)) return std::wstring();
  return path.substr(dot);
}

std::wstring ChangeFileExtension(const std::wstring& path, const std::wstring& newExtension) {
  std::wstring drive, folder, name, extension, lastFolder, driveFolder;
  if (!SplitPath(path.c_str(), drive, folder, name, extension, lastFolder, driveFolder)) {
    return std::wstring();
  }
  // The new extension must bring its own dot: "/a/b.wav" with ".mp3" gives "/a/b.mp3". The result
  // is absolute even for a relative path, since SplitPath completes it.
  return driveFolder + name + newExtension;
}

std::wstring GetParentDir(const std::wstring& path) {
  std::wstring text = path;
  NormalizePathSeparators(text);
  // An existing folder is its own answer, and so is a text under four characters; both return here
  // without a separator being added.
  if (IsDirectory(text) || text.size() < 4) return text;
  if (text.back() == L'/') {
    // Only the trailing separator goes; the folder itself stays.
    text.pop_back();
  } else {
    const size_t sep = text.rfind(L'/');
    if (sep == std::wstring::npos) return std::wstring();
    // Keeps the '/' when the parent is the root: "/song.wav" gives "/", while "/a/b.wav" gives
    // "/a" and then "/a/".
    text.erase(sep == 0 ? 1 : sep);
  }
  AppendPathSeparator(text);
  return text;
}

std::wstring NormalizePathLower(const std::wstring& path) {
  std::wstring text = path;
  NormalizePathSeparators(text);
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

// Compares text only: case and separator kind do not matter, but "/a/b" and "/a/b/" differ, and
// neither ".." nor links are resolved. Two empty paths are not the same.
bool IsSamePath(const std::wstring& a, const std::wstring& b) {
  const std::wstring left = NormalizePathLower(a);
  const std::wstring right = NormalizePathLower(b);
  return !left.empty() && left == right;
}

bool PathAppendName(const std::wstring& name, int type, const std::wstring& base, std::wstring& out) {
  out.clear();
  if (type < 0 || type > 2) {
    // On failure out carries the message instead of a path, so the return value must be tested
    // before out is used.
    out = L"PathAppendName->未知路径操作类型," + std::to_wstring(type);
    return false;
  }
  std::wstring trimmed = base;
  while (!trimmed.empty() && trimmed.back() == L'\\') trimmed.pop_back();
  while (!trimmed.empty() && trimmed.back() == L'/') trimmed.pop_back();

  // Relative bases are taken against the folder the program started in,
  // whatever it has moved to since.
  static const std::wstring initialFolder = CurrentFolder();
  NormalizePathSeparators(trimmed);
  if (trimmed.empty() || trimmed.front() != L'/') {
    std::wstring root = initialFolder;
    AppendSlash(root);
    trimmed = root + trimmed;
  }
  const size_t sep = trimmed.rfind(L'/');
  const std::wstring parent = trimmed.substr(0, sep == 0 ? 1 : sep);
  const std::wstring file = trimmed.substr(sep + 1);
  const size_t dot = file.rfind(L'.');
  // A dot in front does not begin an extension: ".profile" is all stem, whereas SplitPath would
  // make it all extension.
  const bool hasExtension = dot != std::wstring::npos && dot > 0;
  const std::wstring stem = hasExtension ? file.substr(0, dot) : file;
  const std::wstring extension = hasExtension ? file.substr(dot) : std::wstring();

  std::wstring newName;
  // With the name "_x" and the base "/m/a.wav", type 0 gives "/m/_xa.wav", type 1 "/m/a_x.wav" and
  // type 2 "/m/_xa_x.wav".
  if (type == 0) newName = name + stem;
  if (type == 1) newName = stem + name;
  if (type == 2) newName = name + stem + name;
  // The root already ends in its separator, so none is added after it: "/a.wav" must not become
  // "//a_x.wav".
  out = parent + (parent == L"/" ? L"" : L"/") + newName + extension;
  NormalizePathSeparators(out);
  return true;
}
