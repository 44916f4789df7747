/*
 * Turns a Run value into a file the desktop session starts at logon, and works out where that file
 * and the hive files lie. Both paths grow from the same config folder, and an empty path means
 * there is no place for the file. Writing first checks the path and the command, then makes the
 * folders, then hands the finished text to the data file writer. Command lines are split by the
 * same function for the check, the Exec line and the icon, so the three agree on what the program
 * is.
 */
#include "autostart_entry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/DataFileRead.h"
#include "registry/desktop_exec.h"
#include "registry/registry.h"
#include "text_codec.h"
#include "win32/windows.h"

namespace registry::detail {
namespace {

// A relative path in either variable is ignored, since it would depend on the current folder. An
// empty result tells callers that no config folder is known.
std::wstring ConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return FromUtf8(xdg);
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return FromUtf8(home) + L"/.config";
  return L"";
}

}  // namespace

// A command line that starts with an empty pair of quotes splits into an empty first argument and
// is therefore no command either.
bool IsCommand(const std::wstring& commandLine) {
  std::vector<std::wstring> args = SplitCommandLine(commandLine);
  return !args.empty() && !args[0].empty();
}

bool IsUserRunKey(const std::wstring& keyPath) {
  return FoldCase(keyPath) == L"software\\microsoft\\windows\\currentversion\\run";
}

std::wstring IconNameOf(const std::wstring& program) {
  std::wstring stem =
      program.substr(program.find_last_of(L"/\\") == std::wstring::npos ? 0 : program.find_last_of(L"/\\") + 1);
  const size_t dot = stem.rfind(L'.');
  // Only the last extension goes, so "tool.v2.exe" gives "tool.v2". A dot in first place is kept,
  // as cutting there would leave nothing.
  if (dot != std::wstring::npos && dot > 0) stem.erase(dot);
  return stem;
}

std::string DesktopEntryText(const std::wstring& name, const std::wstring& commandLine) {
  const std::vector<std::wstring> args = SplitCommandLine(commandLine);
  std::wstring text = L"[Desktop Entry]\nType=Application\nName=" + EscapeDesktopValue(name) + L"\nExec=" +
                      DesktopExecValue(args) + L"\n";
  // The icon a desktop shows for the program: the theme icon named after
  // its executable, as its launcher names it.
  const std::wstring icon = args.empty() ? std::wstring() : IconNameOf(args[0]);
  if (!icon.empty()) text += L"Icon=" + EscapeDesktopValue(icon) + L"\n";
  return ToUtf8(text);
}

bool WriteAutostartEntry(const std::wstring& name, const std::wstring& commandLine) {
  std::wstring path = AutostartEntryPath(name);
  if (path.empty() || !IsCommand(commandLine)) return false;
  std::string folder = ToUtf8(path.substr(0, path.rfind(L'/')));
  std::string parent = folder.substr(0, folder.rfind('/'));
  // mkdir makes one level at a time, so the config folder comes before autostart. Its result is
  // not checked: it usually exists already, and if it cannot be made the next mkdir fails too.
  mkdir(parent.c_str(), 0700);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  std::wstring problem;
  if (base::datafile::ReplaceDataFile(path, DesktopEntryText(name, commandLine), problem)) return true;
  OutputDebugStringW((problem + L"\r\n").c_str());
  return false;
}

bool DeleteAutostartEntry(const std::wstring& name) {
  std::wstring path = AutostartEntryPath(name);
  // WriteAutostartEntry refuses the same names, so no entry can exist for them and there is
  // nothing to delete.
  if (path.empty()) return true;
  return std::remove(ToUtf8(path).c_str()) == 0 || errno == ENOENT;
}

}  // namespace registry::detail

namespace registry {

std::wstring AutostartEntryPath(const std::wstring& valueName) {
  std::wstring config = detail::ConfigHome();
  // The name becomes a file name: nothing that leaves the folder.
  if (config.empty() || valueName.empty() || valueName == L"." || valueName == L".." ||
      valueName.find(L'/') != std::wstring::npos || valueName.find(L'\0') != std::wstring::npos)
    return L"";
  return config + L"/autostart/" + valueName + L".desktop";
}

std::wstring HiveFilePath(HKEY root) {
  const wchar_t* name = nullptr;
  if (root == HKEY_CURRENT_USER) name = L"HKEY_CURRENT_USER";
  else if (root == HKEY_LOCAL_MACHINE) name = L"HKEY_LOCAL_MACHINE";
  else if (root == HKEY_CLASSES_ROOT) name = L"HKEY_CLASSES_ROOT";
  else if (root == HKEY_USERS) name = L"HKEY_USERS";
  std::wstring config = detail::ConfigHome();
  if (!name || config.empty()) return L"";
  return config + L"/Quorvale/registry/" + name + L".reg";
}

}  // namespace registry
