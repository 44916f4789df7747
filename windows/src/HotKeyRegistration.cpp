/*
 * Registers or unregisters a map of hot keys for a window and finds out which ones another program
 * holds. RegisterHotKeyMap returns those ids and also keeps them in g_taken, where IsHotKeyTaken
 * looks them up. The returned ids can then be turned into a compact text or into lines for the
 * user. Other failures go to the debug output only.
 */
#include "windows/HotKeyRegistration.h"

#include <algorithm>
#include <set>

#include "base/DebugStr.h"
#include "win32/kernel32.h"
#include "win32/user32.h"
#include "windows/MainViewText.h"

namespace {

// The ids the last registration found held by another program. UI thread
// only, as the main window's registrations are.
std::set<int32_t> g_taken;

}  // namespace

SStringW HotKeyPurpose(int32_t id) {
  switch (id) {
    case kHotKeyOpenMain: return L"打开主界面";
    case kHotKeyStartEnd: return L"开始/停止录制";
    case kHotKeyPaused: return L"暂停/恢复录制";
    case kHotKeyShowFlow: return L"显示/隐藏悬浮窗";
    default: return SStringW().Format(L"快捷键%d", id);
  }
}

std::vector<int32_t> RegisterHotKeyMap(HWND hwnd, const std::map<int32_t, CHotKeyItem>& hotkeys, bool reg) {
  std::vector<int32_t> taken;
  for (const auto& [key, item] : hotkeys) {
    // Dropped before the outcome is known, so that an id that is now registered, unregistered or
    // without a key does not stay marked from an earlier call.
    g_taken.erase(item.id);
    if (!reg) {
      UnregisterHotKey(hwnd, item.id);
      continue;
    }
    if (item.vk == 0) continue;  // "无": nothing to register
    if (RegisterHotKey(hwnd, item.id, item.mod, item.vk)) continue;
    const DWORD error = GetLastError();
    const std::wstring keys = HotKeyHint(hotkeys, key).c_str();
    const std::wstring what = L"the hot key " + keys + L" (" + HotKeyPurpose(item.id).c_str() + L")";
    if (error != ERROR_HOTKEY_ALREADY_REGISTERED) {
      base::OutputDebugText(what + L" cannot be registered: error " + std::to_wstring(error) + L"\r\n");
      continue;
    }
    // The same keys chosen for two of our own hot keys: the first has them.
    const auto same = std::find_if(hotkeys.begin(), hotkeys.end(), [&](const auto& other) {
      // The map is walked in ascending order, so only entries with a smaller key have been tried
      // before this one.
      return other.first < key && other.second.vk == item.vk && other.second.mod == item.mod;
    });
    if (same != hotkeys.end()) {
      base::OutputDebugText(what + L" is not registered: " + HotKeyPurpose(same->second.id).c_str() +
                            L" has the same keys\r\n");
      continue;
    }
    base::OutputDebugText(what + L" cannot be registered: another program holds it\r\n");
    g_taken.insert(item.id);
    taken.push_back(item.id);
  }
  return taken;
}

bool IsHotKeyTaken(int32_t id) { return g_taken.count(id) != 0; }

// Id 2 with modifiers 6 and key 65 becomes "2:6+65", with commas between entries. The order is
// that of the map, so the order of the ids in taken does not change the text.
std::wstring TakenHotKeySet(const std::map<int32_t, CHotKeyItem>& hotkeys, const std::vector<int32_t>& taken) {
  std::wstring set;
  for (const auto& [key, item] : hotkeys) {
    if (std::find(taken.begin(), taken.end(), item.id) == taken.end()) continue;
    if (!set.empty()) set += L",";
    set += std::to_wstring(item.id) + L":" + std::to_wstring(item.mod) + L"+" + std::to_wstring(item.vk);
  }
  return set;
}

std::vector<SStringW> TakenHotKeyLines(const std::map<int32_t, CHotKeyItem>& hotkeys,
                                       const std::vector<int32_t>& taken) {
  std::vector<SStringW> lines;
  for (const auto& [key, item] : hotkeys) {
    for (int32_t id : taken)
      if (item.id == id) lines.push_back(HotKeyPurpose(id) + L"：" + HotKeyHint(hotkeys, key));
  }
  return lines;
}
