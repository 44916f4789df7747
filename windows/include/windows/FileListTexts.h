#pragma once
// The texts and checks of the list of recordings that need no window: the
// size and duration shown in a row, the rename rules, and whether the
// bottom bar offers the update button.

#include <cstdint>
#include <string>

// Bytes scaled by 1024 with two decimals and no space: "500.00B",
// "1.50KB", "1.00MB"; from a gigabyte on it stays in "GB" ("1024.00GB").
std::wstring FormatRecordSize(uint64_t bytes);

// Whole seconds (truncated) as "hh:mm:ss", a recording under a second
// with any audio as "00:00:01" (only nothing at all is "00:00:00"); "未知"
// for a negative duration.
std::wstring FormatRecordDuration(double seconds);

enum class RenameFault {
  kNone,
  kEmpty,
  kHidden,            // begins with a dot
  kIllegalCharacter,  // a separator, a wildcard, a control character
  kDirectionControl,  // a mark that turns the text's direction
  kTooLong,           // the new file name is longer than the file system takes
  kExists,
  kNoPermission,  // the folder or the file may not be changed
  kSourceGone,    // the recording is no longer there
  kMoveFailed,    // any other failure of the move
};

// The line the rename dialog shows for a fault; empty for kNone.
const wchar_t* RenameFaultText(RenameFault fault);

// The file name (after the last '/' or '\') up to its last dot: what the
// rename dialog offers as its hint. The whole name when it has no dot.
std::wstring RenameCueText(const std::wstring& filePath);

// The new path of a recording renamed to `name`: its folder, the name, a
// dot and its old extension ("talk.wav" for x.mp3 gives talk.wav.mp3).
std::wstring RenameTargetPath(const std::wstring& filePath, const std::wstring& name);

// The checks before the move, in order: empty or blank name, a name
// beginning with a dot (hidden), a character a file name cannot hold here
// (/ : * ? " < > | and the backslash, which the paths of this program read
// as a separator, and control characters), a mark that turns the text's
// direction (U+202A-202E, U+2066-2069, U+200E, U+200F, U+061C), a new file
// name longer than NAME_MAX bytes, an existing target.
RenameFault CheckRename(const std::wstring& name, const std::wstring& targetPath);

// Renames the file (never replacing one) after CheckRename; kNone when the
// file now has the new name.
RenameFault RenameRecordingFile(const std::wstring& filePath, const std::wstring& name, std::wstring& newPath);

// The update button is offered to distribution channels from "360" on, in
// code-point order: "360" and "9" are, "" and "1000" are not.
bool UpdateButtonShown(const std::wstring& channel);
