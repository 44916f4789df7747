// kernel32's code-page conversions over iconv (GBK) and a strict UTF-8
// codec of our own.
#include "win32/codepage.h"

#include "crt/utf8.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Converts between code pages and wide text in three steps: check the arguments, convert the
// entire input into a temporary string, then hand that to Deliver. The length is thus known before
// the caller's buffer is touched, so a short buffer gets an error and no partial text. UTF-8 goes
// through the crt helpers, while GBK goes through iconv in chunks, with bad input replaced and not
// treated as failure.
constexpr wchar_t kReplacement = 0xFFFD;

enum class Page { Utf8, Gbk, Unsupported };

Page PageOf(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_OEMCP:
    case 936: return Page::Gbk;
    case CP_UTF8: return Page::Utf8;
    default: return Page::Unsupported;
  }
}

// glibc's CP936 has the euro sign at 0x80 as Windows does; plain GBK lacks it.
iconv_t OpenGbk(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd != reinterpret_cast<iconv_t>(-1)) return cd;
  // Only the CP936 side is renamed, so the same retry serves both decoding and encoding.
  return iconv_open(std::strcmp(to, "CP936") == 0 ? "GBK" : to, std::strcmp(from, "CP936") == 0 ? "GBK" : from);
}

// Owns one conversion descriptor for the length of a call. Copying is disabled because two owners
// would close it twice.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(OpenGbk(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  // iconv_open reports failure as -1, not null, so a null test would miss it.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

void DecodeUtf8(const unsigned char* in, size_t n, std::wstring& out) {
  out += crt::Utf8ToWide({reinterpret_cast<const char*>(in), n});
}

void EncodeUtf8(const wchar_t* in, size_t n, std::string& out) { out += crt::WideToUtf8({in, n}); }

bool DecodeGbk(const char* in, size_t n, std::wstring& out) {
  Iconv cd("WCHAR_T", "CP936");
  if (!cd.ok()) return false;
  char* src = const_cast<char*>(in);
  size_t left = n;
  wchar_t chunk[256];
  while (left > 0) {
    char* dst = reinterpret_cast<char*>(chunk);
    size_t room = sizeof chunk;
    const size_t rc = iconv(cd.get(), &src, &left, &dst, &room);
    // iconv lowers room by the bytes it wrote, so the difference is the output of this round. It
    // is appended before the error checks because a failing call may have converted valid text
    // first.
    out.append(chunk, (sizeof chunk - room) / sizeof(wchar_t));
    if (rc != static_cast<size_t>(-1)) continue;
    // The chunk is full, not the input bad. src and left have already moved on, so the next round
    // resumes there.
    if (errno == E2BIG) continue;
    if (errno == EILSEQ || errno == EINVAL) {  // a byte that starts no character, or a cut pair
      out.push_back(kReplacement);
      // Skips a single byte, so decoding picks up again at the very next one. A lone lead byte at
      // the end of the input yields one U+FFFD.
      ++src;
      --left;
      // Null arguments put the descriptor back in its initial state before the next character.
      iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    return false;
  }
  return true;
}

bool EncodeGbk(const wchar_t* in, size_t n, const std::string& fallback, std::string& out, bool& usedDefault) {
  Iconv cd("CP936", "WCHAR_T");
  if (!cd.ok()) return false;
  char* src = reinterpret_cast<char*>(const_cast<wchar_t*>(in));
  size_t left = n * sizeof(wchar_t);
  char chunk[512];
  while (left > 0) {
    char* dst = chunk;
    size_t room = sizeof chunk;
    const size_t rc = iconv(cd.get(), &src, &left, &dst, &room);
    out.append(chunk, sizeof chunk - room);
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (errno == EILSEQ || errno == EINVAL) {  // the page has no such character
      out += fallback;
      usedDefault = true;
      // iconv counts bytes here, so one rejected character means stepping over a whole wchar_t.
      src += sizeof(wchar_t);
      left -= std::min(left, sizeof(wchar_t));
      iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    return false;
  }
  return true;
}

// The input length as a count; -1 takes the terminator in too.
template <class C>
bool InputLength(const C* text, int count, size_t& n) {
  // Zero and counts below -1 are refused, so a successful call leaves n at least 1.
  if (!text || count == 0 || count < -1) return false;
  if (count == -1) {
    n = 0;
    while (text[n]) ++n;
    // Counting the terminator makes "ab" with -1 three units long, so the converted output is
    // terminated too. An explicit count adds no terminator.
    ++n;
  } else {
    n = static_cast<size_t>(count);
  }
  return true;
}

// Common ending of both conversions. An outCount of 0 asks for the needed size and writes nothing.
// Otherwise the result must fit whole: 5 units into a buffer of 4 return 0 with
// ERROR_INSUFFICIENT_BUFFER, and 5 into 5 are copied with no terminator added.
template <class C>
int Deliver(const std::basic_string<C>& result, C* out, int outCount) {
  if (result.size() > static_cast<size_t>(INT_MAX)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (outCount == 0) return static_cast<int>(result.size());
  if (result.size() > static_cast<size_t>(outCount)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(result.begin(), result.end(), out);
  return static_cast<int>(result.size());
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wide, int wideCount) {
  size_t n = 0;
  const Page page = PageOf(codePage);
  if (page == Page::Unsupported || !InputLength(multiByte, multiByteCount, n) || wideCount < 0 ||
      (wideCount > 0 && !wide) || (wide && static_cast<const void*>(wide) == static_cast<const void*>(multiByte))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // No flag is supported, so a caller asking for strict or composed conversion gets an error
  // instead of having the request ignored.
  if (flags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  std::wstring result;
  if (page == Page::Utf8) {
    DecodeUtf8(reinterpret_cast<const unsigned char*>(multiByte), n, result);
  } else if (!DecodeGbk(multiByte, n, result)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Deliver(result, wide, wideCount);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte, int multiByteCount,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  size_t n = 0;
  const Page page = PageOf(codePage);
  // UTF-8 can encode every character, so a default character or a used-default pointer is refused
  // for it.
  if (page == Page::Unsupported || !InputLength(wide, wideCount, n) || multiByteCount < 0 ||
      (multiByteCount > 0 && !multiByte) || (page == Page::Utf8 && (defaultChar || usedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  std::string result;
  bool usedDefault = false;
  if (page == Page::Utf8) {
    EncodeUtf8(wide, n, result);
  } else {
    // Only the first byte of defaultChar is used; a null or empty one becomes "?".
    const std::string fallback = defaultChar && *defaultChar ? std::string(defaultChar, 1) : std::string("?");
    if (!EncodeGbk(wide, n, fallback, result, usedDefault)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  const int written = Deliver(result, multiByte, multiByteCount);
  // Left untouched on failure. A size query sets it too, since the full conversion has already run
  // by then.
  if (written > 0 && usedDefaultChar) *usedDefaultChar = usedDefault ? TRUE : FALSE;
  return written;
}
