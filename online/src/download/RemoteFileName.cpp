#include "online/RemoteFileName.h"

#include "base/CodePage.h"
#include "base/RegEx.h"
#include "base/UrlCoding.h"

namespace {

// The name may be quoted (and then hold blanks) or bare up to the next
// blank. The line must not run on into the next header.
const char kDispositionPattern[] = "(?i)Content-Disposition:[^\\r\\n]+?filename=(\"[^\"\\r\\n]*\"|\\S+)";

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// C0 and C1 controls and DEL: a newline in a name forges lines wherever the
// name is written.
bool IsControl(wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// What comes before the first NUL, a percent-encoded one as well: the rest
// ("safe.txt\0.exe") is what a reader cut at the NUL never shows.
std::string BeforeNul(const std::string& text) {
  size_t end = text.find('\0');
  const size_t encoded = text.find("%00");
  if (encoded < end) end = encoded;
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

const wchar_t kFallbackFileName[] = L"download";

std::wstring SafeFileName(const std::wstring& raw) {
  std::wstring name;
  for (wchar_t c : raw) {
    if (c == L'\0') break;
    if (c != L'"' && c != L';') name += c;
  }
  const size_t separator = name.find_last_of(L"/\\");
  if (separator != std::wstring::npos) name.erase(0, separator + 1);
  while (!name.empty() && IsBlank(name.back())) name.pop_back();
  size_t first = 0;
  while (first < name.size() && IsBlank(name[first])) ++first;
  name.erase(0, first);
  if (name.empty() || name == L"." || name == L"..") return std::wstring();
  std::wstring safe;
  for (wchar_t c : name)
    if (!IsControl(c)) safe += c;
  // A name beginning with a dot is hidden from the user (and some, like
  // ".bashrc", are read by other programs).
  const size_t firstKept = safe.find_first_not_of(L'.');
  safe.erase(0, firstKept == std::wstring::npos ? safe.size() : firstKept);
  while (!safe.empty() && IsBlank(safe.back())) safe.pop_back();
  return safe.empty() ? kFallbackFileName : safe;
}

std::wstring FileNameFromHeaders(const std::string& headers) {
  if (headers.empty()) return std::wstring();
  CRegExA regex;
  const std::string given = regex.fetch(kDispositionPattern, headers, 1);
  if (given.empty()) return std::wstring();
  const std::string raw = BeforeNul(given);
  if (raw.empty()) return kFallbackFileName;
  std::wstring wide;
  if (!Utf8ToWString(raw, wide)) return std::wstring();
  return SafeFileName(wide);
}

std::wstring FileNameFromUrl(const std::string& url) {
  const std::string decoded = UrlDecode(url);
  const size_t scheme = decoded.find("://");
  const size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t pathStart = decoded.find('/', authority);
  if (pathStart == std::string::npos) return std::wstring();
  // The query stays part of the name, so the last '/' of the whole text is
  // the one that counts.
  const std::string given = decoded.substr(decoded.rfind('/') + 1);
  const std::string last = BeforeNul(given);
  if (last.empty() && !given.empty()) return kFallbackFileName;
  std::wstring wide;
  if (!Utf8ToWString(last, wide)) return std::wstring();
  return SafeFileName(wide);
}
