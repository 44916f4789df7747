/*
 * Converts text between narrow code pages and wide strings by asking the system for the size,
 * filling a buffer of that size and cutting the result at its first terminator. Two core functions
 * do the work, and the sets built on them differ in how failure shows. The general set is Strict
 * and reports false, or empty in its Ret forms. The by-value and media sets are Loose, so a
 * refused conversion simply gives empty. Narrow-to-narrow conversions go through a wide string in
 * between.
 */
#include "base/CodePage.h"

#include <climits>
#include <vector>

#include "code_page_core.h"
#include "win32/windows.h"

namespace codepage {

bool NarrowToWide(unsigned int codePage, const char* source, int sourceLength, Check check, std::wstring& out) {
  // With no target buffer the call only reports the units needed, counting the terminator when
  // sourceLength is -1.
  const int size = MultiByteToWideChar(codePage, 0, source, sourceLength, nullptr, 0);
  if (size <= 0) {
    if (check == Check::Strict) return false;
    out.clear();
    return true;
  }
  // Loose conversions keep one unit more so the result is terminated even
  // when the source length did not include the terminator.
  std::vector<wchar_t> buffer(static_cast<size_t>(size) + (check == Check::Strict ? 0 : 1), L'\0');
  const int converted = MultiByteToWideChar(codePage, 0, source, sourceLength, buffer.data(), size);
  if (check == Check::Strict && converted != size) return false;
  // Matters for a Strict call with a counted source, whose last unit may be text; the Loose buffer
  // already ends in its spare zero. Without a terminator the assign below would read past the
  // buffer.
  if (buffer.back() != L'\0') buffer.push_back(L'\0');
  // Assigning from the pointer stops at the first zero, which drops the terminator and whatever
  // follows an embedded one.
  out.assign(buffer.data());
  return true;
}

bool WideToNarrow(unsigned int codePage, const wchar_t* source, int sourceLength, Check check, std::string& out) {
  const int size = WideCharToMultiByte(codePage, 0, source, sourceLength, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    if (check == Check::Strict) return false;
    out.clear();
    return true;
  }
  // A counted source brings no terminator: two ASCII letters passed with length 2 give size 2, and
  // the third, spare char of a Loose buffer ends the string.
  std::vector<char> buffer(static_cast<size_t>(size) + (check == Check::Strict ? 0 : 1), '\0');
  const int converted = WideCharToMultiByte(codePage, 0, source, sourceLength, buffer.data(), size, nullptr, nullptr);
  if (check == Check::Strict && converted != size) return false;
  if (buffer.back() != '\0') buffer.push_back('\0');
  out.assign(buffer.data());
  return true;
}

// The refusal value cannot be -1, since that already means "terminated text". A length of exactly
// INT_MAX still passes; one more gives -2.
int LengthArgument(size_t length) { return length > static_cast<size_t>(INT_MAX) ? -2 : static_cast<int>(length); }

}  // namespace codepage

using codepage::Check;

namespace {

// The general set passes the whole terminated text (-1).
bool GeneralToWide(unsigned int codePage, const std::string& text, std::wstring& out) {
  // Empty text is a success here: its terminator alone makes the size 1, so out becomes empty and
  // the result is true. Text after an embedded zero is not converted, because -1 stops at the
  // first one.
  std::wstring result;
  if (!codepage::NarrowToWide(codePage, text.c_str(), -1, Check::Strict, result)) return false;
  out = std::move(result);
  return true;
}

bool GeneralToNarrow(unsigned int codePage, const std::wstring& text, std::string& out) {
  std::string result;
  if (!codepage::WideToNarrow(codePage, text.c_str(), -1, Check::Strict, result)) return false;
  out = std::move(result);
  return true;
}

std::wstring LooseToWide(unsigned int codePage, const char* text, int length) {
  std::wstring out;
  // Catches the -2 of LengthArgument before it reaches the system call; -1 and real counts go on.
  if (length < -1) return out;
  codepage::NarrowToWide(codePage, text, length, Check::Loose, out);
  return out;
}

std::string LooseToNarrow(unsigned int codePage, const wchar_t* text, int length) {
  std::string out;
  if (length < -1) return out;
  codepage::WideToNarrow(codePage, text, length, Check::Loose, out);
  return out;
}

}  // namespace

bool Utf8ToWString(const std::string& utf8, std::wstring& out) { return GeneralToWide(CP_UTF8, utf8, out); }
bool WStringToOem(const std::wstring& text, std::string& out) { return GeneralToNarrow(CP_OEMCP, text, out); }
bool AnsiToWString(const std::string& ansi, std::wstring& out) { return GeneralToWide(CP_ACP, ansi, out); }
bool WStringToUtf8(const std::wstring& text, std::string& out) { return GeneralToNarrow(CP_UTF8, text, out); }

// The Ret forms give empty both for empty input and for a failed conversion; a caller that must
// tell them apart needs the bool form.
std::wstring Utf8ToWStringRet(const std::string& utf8) {
  std::wstring out;
  return Utf8ToWString(utf8, out) ? out : std::wstring();
}
std::string WStringToOemRet(const std::wstring& text) {
  std::string out;
  return WStringToOem(text, out) ? out : std::string();
}
std::wstring AnsiToWStringRet(const std::string& ansi) {
  std::wstring out;
  return AnsiToWString(ansi, out) ? out : std::wstring();
}
std::string WStringToUtf8Ret(const std::wstring& text) {
  std::string out;
  return WStringToUtf8(text, out) ? out : std::string();
}

// Either step can fail. The caller's string is written only by a successful second step, so it
// keeps its old value on false.
bool TryUtf8ToOem(const std::string& utf8, std::string& out) {
  std::wstring wide;
  if (!Utf8ToWString(utf8, wide)) return false;
  return WStringToOem(wide, out);
}
std::string Utf8ToOem(const std::string& utf8) {
  std::string out;
  return TryUtf8ToOem(utf8, out) ? out : std::string();
}
bool TryAnsiToUtf8(const std::string& ansi, std::string& out) {
  std::wstring wide;
  if (!AnsiToWString(ansi, wide)) return false;
  return WStringToUtf8(wide, out);
}
std::string AnsiToUtf8(const std::string& ansi) {
  std::string out;
  return TryAnsiToUtf8(ansi, out) ? out : std::string();
}

// Building a std::string from a null pointer is undefined, so a null what() is turned into empty
// text first.
std::wstring ExceptionTextToWString(const std::exception& error) {
  const char* what = error.what();
  return AnsiToWStringRet(what != nullptr ? std::string(what) : std::string());
}

// By-value set.
std::wstring Utf8ToWide(std::string utf8) { return LooseToWide(CP_UTF8, utf8.c_str(), -1); }
std::string WideToUtf8(std::wstring text) { return LooseToNarrow(CP_UTF8, text.c_str(), -1); }
std::string WideToOem(std::wstring text) {
  return LooseToNarrow(CP_OEMCP, text.c_str(), codepage::LengthArgument(text.size()));
}

// Media set: narrow sources are passed with their terminator, wide ones by
// their stored length.
std::wstring WStringFromUtf8(std::string utf8) {
  // Counting the terminator keeps the length at 1 or more, even for empty text. The + 1 is done in
  // size_t, so a size of INT_MAX becomes -2 instead of overflowing an int.
  return LooseToWide(CP_UTF8, utf8.c_str(), codepage::LengthArgument(utf8.size() + 1));
}
std::wstring WStringFromOem(std::string oem) {
  return LooseToWide(CP_OEMCP, oem.c_str(), codepage::LengthArgument(oem.size() + 1));
}
std::string Utf8FromWString(std::wstring text) {
  return LooseToNarrow(CP_UTF8, text.c_str(), codepage::LengthArgument(text.size()));
}
std::string OemFromWString(std::wstring text) {
  return LooseToNarrow(CP_OEMCP, text.c_str(), codepage::LengthArgument(text.size()));
}
// If the first step is refused its empty result goes into the second, which gives empty as well.
std::string Utf8FromOem(std::string oem) { return Utf8FromWString(WStringFromOem(std::move(oem))); }
std::string OemFromUtf8(std::string utf8) { return OemFromWString(WStringFromUtf8(std::move(utf8))); }
