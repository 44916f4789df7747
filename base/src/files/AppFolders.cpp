#include "base/AppFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "base/CodePage.h"
#include "base/DebugStr.h"
#include "base/FolderOps.h"
#include "base/PathHelpers.h"
#include "files/NativePath.h"
#include "files/StringBridge.h"
#include "files/XdgFolders.h"

namespace {

std::wstring DataDir() {
  std::wstring base = XdgDataHome();
  if (base.empty()) return std::wstring();
  return base + L"/Quorvale/";
}

std::wstring InDataDir(const wchar_t* name) {
  const std::wstring dir = DataDir();
  return dir.empty() ? std::wstring() : dir + name;
}

std::wstring ExeDir() {
  std::wstring dir;
  if (!GetModuleDir(dir)) return std::wstring();
  if (dir.size() > 1) dir.pop_back();
  return dir;
}

bool CopyToPathBuffer(const std::wstring& text, wchar_t* buffer) {
  if (text.empty() || text.size() >= MAX_PATH) return false;
  wmemcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

// A folder of the program's own that others may enter (made by an older
// version, or under another umask) is made private, with one log line when
// that happens; only the user's own is changed.
void MakeFolderPrivate(int fd, const std::string& folder, const wchar_t* what) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) == 0) return;
  const mode_t before = st.st_mode & 07777;
  if (::fchmod(fd, before & ~static_cast<mode_t>(077)) == 0)
    base::OutputDebugText(std::wstring(what) + L" " + Utf8ToWStringRet(folder) + L" was open to other users (mode " +
                          std::to_wstring(before >> 6 & 7) + std::to_wstring(before >> 3 & 7) +
                          std::to_wstring(before & 7) + L"): made private (only its owner may enter it)\r\n");
}

// The data folder holds the list of recordings with their paths, the
// settings and the timer tasks (when and where the next recording starts):
// no other user may read it. Folders of the chain that are missing are made
// 0700, as the XDG base-directory rules ask, and the data folder itself is
// made private when it is open. The answer is whether the folder is there
// now; errno tells why not.
bool MakePrivateFolderChain(const std::string& folder) {
  for (size_t k = 1; k < folder.size(); ++k) {
    if (folder[k] == '/') ::mkdir(folder.substr(0, k).c_str(), 0700);
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  MakeFolderPrivate(fd, folder, L"the data folder");
  ::close(fd);
  return true;
}

// The program's other folders, where they exist already: the settings
// (the registry's store, the autostart choice) and the web engine's cache
// (the pages seen, their cookies). Each is made as private as the data
// folder; one that is missing is left to whoever makes it (0700 as well).
void MakeOtherFoldersPrivate() {
  const struct {
    std::wstring base;
    const wchar_t* what;
  } folders[] = {{XdgConfigHome(), L"the settings folder"}, {XdgCacheHome(), L"the cache folder"}};
  for (const auto& f : folders) {
    if (f.base.empty()) continue;
    const std::string folder = SystemPathOf(f.base + L"/Quorvale");
    // Never through a link: what is changed is the folder at this name.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    MakeFolderPrivate(fd, folder, f.what);
    ::close(fd);
  }
}

BOOL ChangeDirectory(const std::wstring& dir) {
  return !dir.empty() && chdir(SystemPathOf(dir).c_str()) == 0 ? TRUE : FALSE;
}

}  // namespace

SStringW GetCommonAppDataPath() { return ToSString(XdgDataHome()); }

SStringW GetDataDir() { return ToSString(DataDir()); }

bool PrepareDataDir(SStringW& dataDir, std::wstring& error) {
  const std::wstring dir = DataDir();
  if (dir.empty()) {
    error = L"No data folder: neither XDG_DATA_HOME nor a home folder is set";
    return false;
  }
  std::string native = SystemPathOf(dir);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (!MakePrivateFolderChain(native)) {
    error = L"Cannot create the data folder " + dir + L": " + Utf8ToWStringRet(strerror(errno));
    return false;
  }
  MakeOtherFoldersPrivate();
  dataDir = ToSString(dir);
  return true;
}

SStringW GetConfigIniPath() { return ToSString(InDataDir(L"config.ini")); }

SStringW GetUserSettingIniPath() { return ToSString(InDataDir(L"usersetting.ini")); }

SStringW GetDataHistoryIniPath() { return ToSString(InDataDir(L"history.ini")); }

SStringW GetCookieDir() { return ToSString(InDataDir(L"cookie/")); }

SStringW GetCookieFilePath() { return ToSString(InDataDir(L"cookie/cookie.dat")); }

SStringW GetExeDir() { return ToSString(ExeDir()); }

bool GetExeDirBuf(wchar_t* buffer) {
  if (buffer == nullptr) return false;
  if (CopyToPathBuffer(ExeDir(), buffer)) return true;
  buffer[0] = L'\0';
  return false;
}

SStringW GetExeConfigIniPath() {
  const std::wstring dir = ExeDir();
  return ToSString(dir.empty() ? dir : dir + L"/config.ini");
}

BOOL SetCurrentDirToExeDir() {
  std::wstring dir = ExeDir();
  AppendPathSeparator(dir);
  return ChangeDirectory(dir);
}

BOOL SetCurrentDirToDataDir() { return ChangeDirectory(DataDir()); }

std::wstring GetDesktopDir() { return XdgUserDir("DESKTOP", L"Desktop"); }

void GetDesktopDirBuf(wchar_t* buffer) {
  if (buffer != nullptr) CopyToPathBuffer(GetDesktopDir(), buffer);
}

SStringW GetCommonMusicPath() { return ToSString(XdgUserDir("MUSIC", L"Music")); }

SStringW GetGlobalText() {
  static const SStringW text;
  return text;
}
