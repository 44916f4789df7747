/*
 * Provides the Win32 profile functions, and a few helpers in base, on top of the INI document
 * code. Nothing is cached: a read loads the whole file again, and a write becomes one IniEdit for
 * ApplyEdits. The functions that touch a file take EngineMutex, clear the calling thread's last
 * error and leave any new problem there for IniLastErrorText. The internal helpers take no lock
 * and rely on the caller holding it, since locking a std::mutex twice in one thread is not
 * allowed.
 */
#include "base/IniEngine.h"

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <optional>
#include <vector>

#include "ini/IniEdits.h"
#include "ini/IniFile.h"
#include "ini/IniText.h"

namespace {

using base::ini::IniDocument;
using base::ini::IniFileContent;
using base::ini::IniFileStatus;

using base::ini::EngineMutex;

// One text per thread, so a failure in one thread does not overwrite what another is about to
// read; no lock is needed for it.
thread_local std::wstring t_lastError;

void Report(const std::wstring& text) { t_lastError = text; }

IniFileContent Load(const wchar_t* file) {
  IniFileContent content = base::ini::LoadIniFile(file);
  if (content.status == IniFileStatus::kDamaged || content.status == IniFileStatus::kUnreadable) {
    Report(content.problem + L"; defaults are used");
  }
  return content;
}

// A missing file is not readable here either, but Load reports no problem for it.
bool Readable(const IniFileContent& content) { return content.status == IniFileStatus::kOk; }

// A missing, damaged or unreadable file gives nullopt just like an absent key, so callers have one
// path to their default.
std::optional<std::wstring> FindValue(LPCWSTR app, LPCWSTR key, LPCWSTR file) {
  IniFileContent content = Load(file);
  if (!Readable(content)) return std::nullopt;
  return content.document.Find(app, key);
}

// size must be at least 1, or size - 1 wraps around. "hello" with size 4 is cut to "hel" plus the
// NUL and returns 3.
DWORD CopyOut(const std::wstring& text, LPWSTR out, DWORD size) {
  DWORD n = static_cast<DWORD>(std::min<size_t>(text.size(), size - 1));
  std::wmemcpy(out, text.data(), n);
  out[n] = L'\0';
  return n;
}

// Names each followed by a NUL, the list by another NUL; a list that does
// not fit is cut and ends with two NULs, returning nSize - 2.
DWORD CopyList(const std::vector<std::wstring>& names, LPWSTR out, DWORD size) {
  // There is no room for two NULs; a size of 0 must be turned away by the caller, as out[0] is
  // written regardless.
  if (size < 2) {
    out[0] = L'\0';
    return 0;
  }
  std::wstring all;
  for (const std::wstring& name : names) {
    all += name;
    all += L'\0';
  }
  // The names "a" and "bc" make 5 characters with their NULs, so size 6 holds the list and 5 is
  // returned. With size 5, three characters are copied, two NULs follow and 3 is returned.
  if (all.size() + 1 <= size) {
    std::wmemcpy(out, all.data(), all.size());
    out[all.size()] = L'\0';
    return static_cast<DWORD>(all.size());
  }
  std::wmemcpy(out, all.data(), size - 2);
  out[size - 2] = L'\0';
  out[size - 1] = L'\0';
  return size - 2;
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize, LPCWSTR lpFileName) {
  std::lock_guard<std::mutex> lock(EngineMutex());
  t_lastError.clear();
  if (!lpReturnedString || nSize == 0) return 0;
  if (!lpFileName) {
    Report(L"no file name given");
    lpReturnedString[0] = L'\0';
    return 0;
  }
  // No section asks for the section names, no key for the key names of that section. The default
  // plays no part here: a file that cannot be used gives an empty list.
  if (!lpAppName || !lpKeyName) {
    IniFileContent content = Load(lpFileName);
    std::vector<std::wstring> names;
    if (Readable(content)) {
      names = lpAppName ? content.document.KeyNames(lpAppName) : content.document.SectionNames();
    }
    return CopyList(names, lpReturnedString, nSize);
  }
  std::optional<std::wstring> value = FindValue(lpAppName, lpKeyName, lpFileName);
  // A key that exists with an empty value returns that empty value, not the default.
  if (value) return CopyOut(*value, lpReturnedString, nSize);
  // Only spaces are dropped from the end of the default; tabs stay.
  std::wstring fallback = lpDefault ? lpDefault : L"";
  while (!fallback.empty() && fallback.back() == L' ') fallback.pop_back();
  return CopyOut(fallback, lpReturnedString, nSize);
}

UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) {
  std::optional<std::wstring> value;
  {
    // The lock covers the load only; the digits are parsed from a local copy of the value.
    std::lock_guard<std::mutex> lock(EngineMutex());
    t_lastError.clear();
    if (!lpAppName || !lpKeyName || !lpFileName) return static_cast<UINT>(nDefault);
    value = FindValue(lpAppName, lpKeyName, lpFileName);
  }
  if (!value || value->empty()) return static_cast<UINT>(nDefault);
  const std::wstring& text = *value;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  uint32_t result = 0;  // wraps like the 32-bit original
  // Stops at the first character that is no digit: "12abc" gives 12, and "abc" gives 0 rather than
  // nDefault, which is kept for a missing or empty value.
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    result = result * 10u + static_cast<uint32_t>(text[i] - L'0');
  }
  // "-5" comes back as 4294967291, which is -5 again once the caller converts it to INT.
  return negative ? 0u - result : result;
}

BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName) {
  std::lock_guard<std::mutex> lock(EngineMutex());
  t_lastError.clear();
  if (!lpAppName || !lpFileName) {
    Report(L"no section or file name given");
    return FALSE;
  }
  // Without a key both parts stay unset, even if a string was passed; without a string only the
  // value does. In the Win32 function these calls delete the section or the key.
  base::ini::IniEdit edit{lpAppName, std::nullopt, std::nullopt};
  if (lpKeyName) edit.key = lpKeyName;
  if (lpKeyName && lpString) edit.value = lpString;
  std::wstring refusal = base::ini::RefusalReason(edit);
  if (!refusal.empty()) {
    Report(L"write to " + std::wstring(lpFileName) + L" refused: " + refusal);
    return FALSE;
  }
  std::wstring problem;
  const bool written = base::ini::ApplyEdits(lpFileName, {edit}, problem);
  // Set on success too, so any text ApplyEdits leaves in problem reaches IniLastErrorText.
  Report(problem);
  return written ? TRUE : FALSE;
}

namespace base {

std::wstring IniLastErrorText() { return t_lastError; }

bool IniReadValue(const std::wstring& file, const std::wstring& section, const std::wstring& key, std::wstring& value) {
  std::lock_guard<std::mutex> lock(EngineMutex());
  t_lastError.clear();
  std::optional<std::wstring> found = FindValue(section.c_str(), key.c_str(), file.c_str());
  // value is left untouched, so a caller can fill it with its default beforehand.
  if (!found) return false;
  value = std::move(*found);
  return true;
}

bool IniCreateEmptyFile(const std::wstring& file) {
  std::lock_guard<std::mutex> lock(EngineMutex());
  t_lastError.clear();
  std::wstring problem;
  if (ini::CreateEmptyIniFile(file, problem)) return true;
  Report(problem);
  return false;
}

}  // namespace base
