/*
 * Holds the window options and four hotkeys and keeps them in an ini file for the life of the
 * object. The constructor fills in default hotkeys, binds the file and reads it; the destructor
 * writes everything back. Both directions run inside one batch, and m_bound decides whether the
 * file is touched at all.
 */
#include "logic/FileMoreSetting.h"

#include "SettingsFileLog.h"
#include "logic/DataFiles.h"

namespace {

const wchar_t* const kKeyNames[4] = {L"hotkey_openmain_key", L"hotkey_startend_key", L"hotkey_paused_key",
                                     L"hotkey_showflow_key"};
const wchar_t* const kModNames[4] = {L"hotkey_openmain_mod", L"hotkey_startend_mod", L"hotkey_paused_mod",
                                     L"hotkey_showflow_mod"};
const int kVkF1 = 0x70;
const int kModControl = 2;

}  // namespace

CFileMoreSetting::CFileMoreSetting() {
  // The defaults come before the path is known, so an object without a file still has usable
  // hotkeys: entry 0 gets key 0x70, entry 3 gets 0x73, each with modifier 2.
  for (int id = 0; id < 4; ++id)
    hotkeys[id] = {id, static_cast<uint16_t>(kVkF1 + id), static_cast<uint16_t>(kModControl)};
  std::wstring path = GetMoreIniPath();
  if (!path.empty()) {
    EnsureDataFolder();
    // Must come before Read and before the destructor's Write, which would otherwise work on the
    // damaged file and could lose what is left in it.
    logic::SetAsideDamagedSettings(path);
    SetFile(path.c_str());
    m_bound = true;
    Read();
  }
}

CFileMoreSetting::~CFileMoreSetting() { Write(); }

bool CFileMoreSetting::Read() {
  if (!m_bound) return true;
  BeginBatch();  // one reading of the file for every key
  SetSection(L"Common");
  // The value in memory is the fallback for a missing key, and the result is brought to 0 or 1: a
  // field holding 5 with no key in the file becomes 1.
  common_showflow_desktop = ReadBool(L"common_showflow_desktop", common_showflow_desktop > 0) ? 1 : 0;
  common_showflow_recording = ReadBool(L"common_showflow_recording", common_showflow_recording > 0) ? 1 : 0;
  common_show_closetip = ReadBool(L"common_show_closetip", common_show_closetip > 0) ? 1 : 0;
  common_close_hide = ReadBool(L"common_close_hide", common_close_hide > 0) ? 1 : 0;
  common_auto_open = ReadBool(L"common_auto_open", common_auto_open > 0) ? 1 : 0;
  SetSection(L"HotKey");
  for (int id = 0; id < 4; ++id) {
    CHotKeyItem& item = hotkeys[id];
    item.id = id;
    // The fallbacks are the defaults, not what the entry holds now.
    item.vk = static_cast<uint16_t>(ReadInt(kKeyNames[id], kVkF1 + id) & 0xFFFF);
    // Only the low 16 bits fit the field, so a stored 65538 comes back as 2.
    item.mod = static_cast<uint16_t>(ReadInt(kModNames[id], kModControl) & 0xFFFF);
  }
  hotkey_taken_told = ReadString(L"hotkey_taken_told", L"");
  EndBatch();
  return true;
}

bool CFileMoreSetting::Write() {
  if (!m_bound) return false;
  BeginBatch();  // both sections in one replace of the file
  bool ok = true;
  SetSection(L"Common");
  // The &= runs every write even after one has failed, so one bad key doesn't keep the later ones
  // from being saved.
  ok &= WriteInt(L"common_showflow_desktop", common_showflow_desktop);
  ok &= WriteInt(L"common_showflow_recording", common_showflow_recording);
  ok &= WriteInt(L"common_show_closetip", common_show_closetip);
  ok &= WriteInt(L"common_close_hide", common_close_hide);
  ok &= WriteInt(L"common_auto_open", common_auto_open);
  SetSection(L"HotKey");
  for (int id = 0; id < 4; ++id) {
    const CHotKeyItem& item = hotkeys[id];
    ok &= WriteInt(kKeyNames[id], item.vk);
    ok &= WriteInt(kModNames[id], item.mod);
  }
  // Written once there is something to remember: a file of defaults stays
  // as it always was.
  if (!hotkey_taken_told.empty()) ok &= WriteString(L"hotkey_taken_told", hotkey_taken_told.c_str());
  return logic::FinishSettingsSave(*this, ok);
}
