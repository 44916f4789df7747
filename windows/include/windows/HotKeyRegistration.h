// The global hot keys on the main window, and which of them the last
// registration found held by another program (a window manager's own keys,
// Ctrl+F1 to F4 on some desktops): those are logged, marked on the settings
// page and told once at the start.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "strings/SString.h"
#include "logic/FileMoreSetting.h"
#include "win32/types.h"

// Registers, or with `reg` false unregisters, every hot key of the map on
// `hwnd` under its id. Returns the ids another program holds (registering
// only); each is logged with its keys and what it is for. An entry without
// a key is left alone, and one with the keys of an earlier entry is logged,
// neither counted as held by another program.
std::vector<int32_t> RegisterHotKeyMap(HWND hwnd, const std::map<int32_t, CHotKeyItem>& hotkeys, bool reg);

// Whether the last registration of hot key `id` found it held by another
// program; false once it is unregistered.
bool IsHotKeyTaken(int32_t id);

// What hot key `id` does, as the settings page names it ("开始/停止录制").
SStringW HotKeyPurpose(int32_t id);

// The set of hot keys another program holds, as the settings remember it
// once the user was told: "<id>:<modifiers>+<key>" of each, in id order,
// joined by commas ("1:2+113"); empty for none.
std::wstring TakenHotKeySet(const std::map<int32_t, CHotKeyItem>& hotkeys, const std::vector<int32_t>& taken);

// The notice's lines for the hot keys another program holds: one line each,
// "开始/停止录制：Ctrl+F2", under its first line.
std::vector<SStringW> TakenHotKeyLines(const std::map<int32_t, CHotKeyItem>& hotkeys,
                                       const std::vector<int32_t>& taken);
