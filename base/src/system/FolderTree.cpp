/*
 * Creates folder trees and writes shortcuts as desktop entry files. CreateShortcutFile takes the
 * shortcut's folder from GetParentPath, has CreateDirectoryTree make it, builds the whole entry in
 * memory and only then touches the disk. Paths are handled as wide strings and converted to UTF-8
 * for the system calls.
 */
#include <sys/stat.h>

#include <cstdio>

#include "registry/desktop_exec.h"
#include "Utf8Paths.h"
#include "base/SystemHelpers.h"

namespace {

// stat follows links, so a dangling link counts as missing, and anything else found there counts
// as existing, whether or not it is a folder.
bool exists(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

// Values of a desktop entry are single lines.
std::string oneLine(const std::string& text) {
  std::string out;
  // A line break inside a value would start a new line of the entry, which could be read as
  // another key.
  for (char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
  return out;
}

}  // namespace

std::wstring GetParentPath(const std::wstring& path) {
  if (path.size() <= 3) return path;
  std::wstring out = path.substr(0, MAX_PATH - 1);
  // Like PathRemoveFileSpec: drop a trailing separator, else the last part;
  // the root keeps its separator.
  const size_t cut = out.find_last_of(L"/\\");
  if (cut == std::wstring::npos) return L"";
  // Only the separator goes here: "/usr/bin/" gives "/usr/bin", whereas "/usr/bin" gives "/usr".
  if (cut + 1 == out.size()) {
    out.erase(cut);
    return out.empty() ? L"/" : out;
  }
  out.erase(cut == 0 ? 1 : cut);
  return out;
}

bool CreateDirectoryTree(const std::wstring& path) {
  const std::string utf8 = ToUtf8Path(path);
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] != '/' && utf8[i] != '\\') continue;
    const std::string prefix = utf8.substr(0, i + 1);
    // Parents come first, since mkdir makes one level: "/a/b" tries "/", "/a/", then the full path
    // below. Failures are not checked here; the final exists call decides the result.
    if (!exists(prefix)) mkdir(prefix.c_str(), 0777);
  }
  if (!exists(utf8)) mkdir(utf8.c_str(), 0777);
  return exists(utf8);
}

bool CreateShortcutFile(const std::wstring& shortcutPath, const std::wstring& target, const std::wstring& arguments,
                        const std::wstring& description, const std::wstring& iconPath, int) {
  const std::wstring folder = GetParentPath(shortcutPath);
  if (!CreateDirectoryTree(folder)) return false;
  const std::string path = ToUtf8Path(shortcutPath);
  const std::string targetText = ToUtf8Path(target);
  const size_t slash = targetText.find_last_of('/');
  std::string text = "[Desktop Entry]\nType=Application\n";
  // The shown name is the last part of the target: "/usr/bin/tool" gives "tool".
  text += "Name=" + oneLine(targetText.substr(slash == std::string::npos ? 0 : slash + 1)) + "\n";
  std::vector<std::wstring> argv = registry::SplitCommandLine(arguments);
  // The program must be the first element, because the Exec value is built from the whole vector.
  argv.insert(argv.begin(), target);
  text += "Exec=" + ToUtf8Path(registry::DesktopExecValue(argv)) + "\n";
  text += "Path=" + oneLine(ToUtf8Path(folder)) + "\n";
  if (!description.empty()) text += "Comment=" + oneLine(ToUtf8Path(description)) + "\n";
  if (!iconPath.empty()) text += "Icon=" + oneLine(ToUtf8Path(iconPath)) + "\n";
  // Written beside and renamed, so a failed write never leaves half a file.
  const std::string temporary = path + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Buffered data may reach the disk only at fclose, so a full disk can show up here even after
  // fwrite succeeded.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  // The mode is set after the rename, and a failure here does not change the result.
  chmod(path.c_str(), 0755);
  return true;
}
