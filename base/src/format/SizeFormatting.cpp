/*
 * Turns byte counts into short texts by scaling them with ScaleSize and printing two decimals,
 * with or without a space before the unit.
 */
#include <charconv>

#include "base/Formatting.h"
#include "files/StringBridge.h"
#include "format/SizeScale.h"

namespace {

// Two decimals with a '.' whatever the process locale says: these texts
// end up in settings and logs.
std::wstring TwoDecimals(double value) {
  char buffer[64];
  // to_chars writes no terminator, so the text is built from the range up to result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 2);
  return std::wstring(buffer, result.ptr);
}

std::wstring SpacedSize(uint64_t bytes) {
  const ScaledSize s = ScaleSize(bytes);
  return TwoDecimals(s.value) + L" " + s.unit;
}

}  // namespace

std::wstring FormatFileSize(uint64_t bytes) {
  const ScaledSize s = ScaleSize(bytes);
  return TwoDecimals(s.value) + s.unit;
}

SStringW FormatFileSizeCString(uint64_t bytes) { return ToSString(FormatFileSize(bytes)); }

std::wstring FormatSizeText(int64_t bytes) {
  if (bytes < 0) return std::wstring();
  return SpacedSize(static_cast<uint64_t>(bytes));
}

// Returns whether the size is at least 2 MB, judged on the unrounded value: 2097152 bytes pass,
// while 2097151 also read "2.00 MB" but do not. A negative size leaves `out` unchanged.
bool FormatSizeCheck(SStringW& out, int64_t bytes) {
  if (bytes < 0) return false;
  const ScaledSize s = ScaleSize(static_cast<uint64_t>(bytes));
  out = ToSString(SpacedSize(static_cast<uint64_t>(bytes)));
  return s.unitIndex >= 3 || (s.unitIndex == 2 && s.value >= 2.0);
}
