/*
 * Removes the temporary files of interrupted saves from the data folder, the folder of the user's
 * registry file and the autostart folder. Each removed file is logged and counted in the result.
 */
#include "windows/LeftSaveTemporaries.h"

#include "base/CodePage.h"
#include "base/DebugStr.h"
#include "base/SaveTemporaries.h"
#include "registry/registry.h"

namespace {

std::string FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? std::string() : WideToUtf8(path.substr(0, slash));
}

}  // namespace

int RemoveLeftSaveTemporaries(const std::wstring& dataDir) {
  int removed = 0;
  auto clean = [&](const std::string& folder, const std::string& file) {
    if (folder.empty()) return;
    for (const std::string& left : base::datafile::RemoveLeftSaveTemporaries(folder, file)) {
      base::OutputDebugText(L"removed " + Utf8ToWide(left) + L", left by a save the end of a program cut short\r\n");
      ++removed;
    }
  };
  // FolderOf cuts at the last slash, so a file name is needed after it: "/a/b/" becomes "/a/b/x"
  // and then "/a/b".
  clean(FolderOf(dataDir + L"x"), "");
  clean(FolderOf(registry::HiveFilePath(HKEY_CURRENT_USER)), "");
  // The autostart folder holds other programs' entries: only this one's.
  const std::wstring autostart = registry::AutostartEntryPath(L"Quorvale");
  clean(FolderOf(autostart), WideToUtf8(autostart.substr(autostart.find_last_of(L'/') + 1)));
  return removed;
}
