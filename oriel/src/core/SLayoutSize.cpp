/*
 * Reads layout lengths such as "12dp" into a number and a unit, and converts them to pixels at a
 * scale given in percent. Text without a unit takes the process-wide default, which is copied into
 * the size at that moment. Certain values of fSize are markers instead of lengths, so ToPixels
 * tests for them before it does arithmetic.
 */
#include "core/SLayoutSize.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cwchar>

#include "core/SLog.h"
#include "crt/wtoi.h"

namespace ORIEL {
namespace {

std::atomic<int> g_defaultUnit{SLayoutSize::px};
// The index of a name is the value stored in unit, so the order here has to match the unit
// constants.
const wchar_t* const kUnitNames[] = {L"px", L"dp", L"dip", L"sp"};

bool Equal(float a, float b) { return std::fabs(a - b) < 1e-8f; }

}  // namespace

SLayoutSize::SLayoutSize() : fSize(0.0f), unit(g_defaultUnit.load()) {}

SLayoutSize SLayoutSize::FromString(const SStringW& text) {
  SLayoutSize s;
  s.Parse(text);
  return s;
}

void SLayoutSize::Clear() {
  fSize = 0.0f;
  unit = g_defaultUnit.load();
}

void SLayoutSize::Parse(const SStringW& text) {
  // Empty text keeps the present number and unit; other text replaces both.
  if (text.IsEmpty()) return;
  int found = -1;
  size_t foundLen = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t n = wcslen(kUnitNames[i]);
    if (static_cast<size_t>(text.GetLength()) >= n &&
        text.Right(static_cast<int>(n)).CompareNoCase(kUnitNames[i]) == 0 && n > foundLen) {
      found = i;  // "dip" ends in "p" too: the longest name that matches wins
      foundLen = n;
    }
  }
  unit = found >= 0 ? found : g_defaultUnit.load();
  // Conversion stops at the first character that is not part of the number, so the unit may stay
  // on the text. The range is tested as a double, before narrowing to float.
  const double value = _wtof(text.c_str());
  if (std::isfinite(value) && std::fabs(value) <= kLargest) {
    fSize = static_cast<float>(value);
    return;
  }
  // A layout that asks for more than any screen holds is a mistake; taken
  // as it stands it would overflow the sums of every layout above it.
  fSize = std::isnan(value) ? 0.0f : (value < 0 ? -kLargest : kLargest);
  SLOGW(SLOG_LEVEL_WARN, "ORIEL::SLayoutSize::Parse",
        L"the layout size \"%s\" is no length within -%d..%d: taken as %d", text.c_str(), static_cast<int>(kLargest),
        static_cast<int>(kLargest), static_cast<int>(fSize));
}

bool SLayoutSize::IsWrapContent() const { return Equal(fSize, kWrapContent); }
bool SLayoutSize::IsMatchParent() const { return Equal(fSize, kMatchParent); }
bool SLayoutSize::IsSpecified() const { return !Equal(fSize, kUnspecified); }
bool SLayoutSize::IsZero() const { return Equal(fSize, 0.0f); }

bool SLayoutSize::operator==(const SLayoutSize& o) const { return unit == o.unit && Equal(fSize, o.fSize); }

int SLayoutSize::ToPixels(int scale) const {
  if (IsMatchParent()) return -2;
  if (IsWrapContent()) return -1;
  // A px size ignores the scale and drops its fraction: 7.9 becomes 7. Other units round to
  // nearest: 12.5 at scale 150 is 18.75, which becomes 19.
  const float pixels = unit == px ? std::trunc(fSize) : std::floor(static_cast<float>(scale) * fSize / 100.0f + 0.5f);
  if (std::isnan(pixels)) return 0;
  // 2^24 is exact in a float: the clamped value converts without loss.
  const float largest = static_cast<float>(kLargestPixels);
  return static_cast<int>(std::clamp(pixels, -largest, largest));
}

int SLayoutSize::UnitFromName(const SStringW& name) {
  for (int i = 0; i < 4; ++i) {
    if (name.CompareNoCase(kUnitNames[i]) == 0) return i;
  }
  return -1;
}

void SLayoutSize::SetDefaultUnit(const SStringW& name) {
  const int u = UnitFromName(name);
  // An unknown name resets the default to px. Sizes that already exist keep the unit they copied.
  g_defaultUnit = u >= 0 ? u : px;
}

int SLayoutSize::GetDefaultUnit() { return g_defaultUnit.load(); }

}  // namespace ORIEL
