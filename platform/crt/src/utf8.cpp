/*
 * Converts between UTF-8 and wide strings, treating each wchar_t as one whole code point. Both
 * decoding functions step through the bytes with DecodeOne and differ on malformed input: the
 * lenient one substitutes U+FFFD, the strict one fails with an empty result.
 */
#include "crt/utf8.h"

#include <cstdint>

namespace crt {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsScalarValue(uint32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

void Encode(uint32_t cp, std::string& out) {
  // Surrogates and values above 0x10FFFF have no UTF-8 form, so they become U+FFFD.
  if (!IsScalarValue(cp)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // For example, 0x20AC becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The well-formed sequence at the start of `in`: its length, or 0 when the
// first byte begins none.
size_t DecodeOne(std::string_view in, char32_t& cp) {
  // Needs at least one byte; both callers loop only while input remains.
  const auto b0 = static_cast<uint8_t>(in[0]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t extra;
  uint32_t value;
  uint32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, value = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, value = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, value = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // The size includes the lead byte, so a three-byte sequence (extra is 2) needs a size of 3.
  if (extra >= in.size()) return 0;
  for (size_t k = 1; k <= extra; ++k) {
    const auto b = static_cast<uint8_t>(in[k]);
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80.
  if (value < min || !IsScalarValue(value)) return 0;
  cp = value;
  return extra + 1;
}

}  // namespace

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) Encode(static_cast<uint32_t>(wc), out);
  return out;
}

std::string WideToUtf8(const wchar_t* text) { return text ? WideToUtf8(std::wstring_view(text)) : std::string(); }

std::wstring Utf8ToWide(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    // DecodeOne writes cp only on success, so this value survives a failure. The bytes E2 82 41
    // give U+FFFD twice, then "A".
    char32_t cp = kReplacement;
    size_t used = DecodeOne(bytes, cp);
    if (used == 0) used = 1;  // cp stays U+FFFD; the next byte starts afresh
    out.push_back(static_cast<wchar_t>(cp));
    bytes.remove_prefix(used);
  }
  return out;
}

bool Utf8ToWideStrict(std::string_view bytes, std::wstring& out) {
  out.clear();
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    char32_t cp = 0;
    const size_t used = DecodeOne(bytes, cp);
    if (used == 0) {
      out.clear();
      return false;
    }
    out.push_back(static_cast<wchar_t>(cp));
    bytes.remove_prefix(used);
  }
  return true;
}

}  // namespace crt
