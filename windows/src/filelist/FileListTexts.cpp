#include "windows/FileListTexts.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cwchar>
#include <cwctype>

#include "base/CodePage.h"
#include "base/Formatting.h"
#include "base/RenameNoReplace.h"
#include "crt/wprintf.h"

std::wstring FormatRecordSize(uint64_t bytes) {
  static const wchar_t* const kUnits[] = {L"B", L"KB", L"MB", L"GB"};
  constexpr size_t kLast = sizeof(kUnits) / sizeof(kUnits[0]) - 1;
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  while (value >= 1024.0 && unit < kLast) {
    value /= 1024.0;
    ++unit;
  }
  return crt::Format(L"%.2f%s", value, kUnits[unit]).value_or(L"");
}

std::wstring FormatRecordDuration(double seconds) {
  if (!(seconds >= 0.0)) return FormatDuration(-1);
  // A recording shorter than a second still holds sound: "00:00:00" would
  // read as an empty file, so any audio at all shows at least a second.
  if (seconds > 0.0 && seconds < 1.0) return FormatDuration(1);
  return FormatDuration(static_cast<int>(std::trunc(seconds)));
}

const wchar_t* RenameFaultText(RenameFault fault) {
  switch (fault) {
    case RenameFault::kNone: return L"";
    case RenameFault::kEmpty: return L"重命名失败，文件名不能为空";
    case RenameFault::kHidden: return L"重命名失败，文件名不能以点开头";
    case RenameFault::kIllegalCharacter: return L"重命名失败，文件名含有非法字符";
    case RenameFault::kDirectionControl: return L"重命名失败，文件名含有方向控制符";
    case RenameFault::kTooLong: return L"重命名失败，文件名过长";
    case RenameFault::kExists: return L"重命名失败，已存在该文件";
    case RenameFault::kNoPermission: return L"重命名失败，没有权限";
    case RenameFault::kSourceGone: return L"重命名失败，文件已不存在";
    case RenameFault::kMoveFailed: break;
  }
  return L"重命名失败";
}

namespace {

size_t NameStart(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? 0 : slash + 1;
}

}  // namespace

std::wstring RenameCueText(const std::wstring& filePath) {
  const std::wstring name = filePath.substr(NameStart(filePath));
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
}

std::wstring RenameTargetPath(const std::wstring& filePath, const std::wstring& name) {
  const size_t start = NameStart(filePath);
  const std::wstring file = filePath.substr(start);
  const size_t dot = file.rfind(L'.');
  const std::wstring ext = dot == std::wstring::npos ? std::wstring() : file.substr(dot + 1);
  return filePath.substr(0, start) + name + L"." + ext;
}

RenameFault CheckRename(const std::wstring& name, const std::wstring& targetPath) {
  bool blank = true;
  for (wchar_t c : name)
    if (!std::iswspace(static_cast<wint_t>(c))) blank = false;
  if (blank) return RenameFault::kEmpty;
  // A name beginning with a dot is hidden: the recording would vanish from
  // every listing ("." would become "..mp3").
  if (name.front() == L'.') return RenameFault::kHidden;
  if (name.find_first_of(L"/\\:*?\"<>|") != std::wstring::npos) return RenameFault::kIllegalCharacter;
  // Control characters (a newline, a tab, BEL, DEL, the C1 range) make a
  // name no listing or shell shows for what it is.
  for (wchar_t c : name)
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return RenameFault::kIllegalCharacter;
  // The marks that turn the text's direction show a name other than the
  // one it is: "talk\u202Eexe.3pm" + ".mp3" reads as "talk3pm.mp3.exe".
  for (wchar_t c : name)
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C)
      return RenameFault::kDirectionControl;
  const size_t start = NameStart(targetPath);
  if (WStringToUtf8Ret(targetPath.substr(start)).size() > NAME_MAX) return RenameFault::kTooLong;
  struct stat st;
  if (lstat(WStringToUtf8Ret(targetPath).c_str(), &st) == 0) return RenameFault::kExists;
  return RenameFault::kNone;
}

RenameFault RenameRecordingFile(const std::wstring& filePath, const std::wstring& name, std::wstring& newPath) {
  // newPath may be the very string filePath refers to.
  const std::wstring source = filePath;
  const std::wstring target = RenameTargetPath(source, name);
  newPath = target;
  const RenameFault fault = CheckRename(name, target);
  if (fault != RenameFault::kNone) return fault;
  switch (RenameNoReplace(source, target)) {
    case 0: return RenameFault::kNone;
    case EEXIST: return RenameFault::kExists;
    case EACCES:
    case EPERM:
    case EROFS: return RenameFault::kNoPermission;
    case ENOENT: return RenameFault::kSourceGone;
    case ENAMETOOLONG: return RenameFault::kTooLong;
    default: return RenameFault::kMoveFailed;
  }
}

bool UpdateButtonShown(const std::wstring& channel) { return std::wcscmp(channel.c_str(), L"360") >= 0; }
