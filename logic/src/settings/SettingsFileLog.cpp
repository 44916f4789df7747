/*
 * Wraps the check before a settings file is read and the end of its save, turning what either
 * reports into one line of debug text. The outcome still goes back to the caller.
 */
#include "SettingsFileLog.h"

#include "base/DebugStr.h"
#include "base/IniFileCheck.h"

namespace logic {

base::IniFileCheck SetAsideDamagedSettings(const std::wstring& path) {
  const base::IniFileCheck check = base::SetAsideDamagedIniFile(path);
  if (check.problem.empty()) return check;
  std::wstring line;
  // Three cases: unreadable but not judged damaged, damaged but not moved, and damaged and moved
  // to a new name.
  if (!check.damaged) {
    line = L"settings file " + path + L" cannot be read: " + check.problem + L"; its defaults are used";
  } else if (check.setAsideAs.empty()) {
    line = L"damaged settings file " + path + L": " + check.problem + L"; its defaults are used";
  } else {
    line = L"damaged settings file " + path + L": " + check.problem + L"; set aside as " + check.setAsideAs +
           L"; started anew with its defaults";
  }
  base::OutputDebugText(line + L"\r\n");
  return check;
}

bool FinishSettingsSave(CFileIni& file, bool keptAll) {
  // The batch is ended even when keptAll is false, so the keys that were accepted still reach the
  // file; the problem text is read only afterwards.
  const bool saved = file.EndBatch();
  const std::wstring& problem = file.GetLastErrorText();
  if (!saved) {
    base::OutputDebugText(L"settings file " + std::wstring(file.GetFile()) + L" not saved: " + problem + L"\r\n");
  } else if (!problem.empty()) {
    base::OutputDebugText(L"settings file " + std::wstring(file.GetFile()) + L" saved; " + problem + L"\r\n");
  }
  // A file that was saved while one key had been refused therefore still gives false.
  return saved && keptAll;
}

}  // namespace logic
