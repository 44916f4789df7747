// A length with a unit, converted to pixels at a window's scale when used;
// also the special sizes wrap content (-1), match parent (-2) and
// unspecified (-3).
#pragma once

#include "strings/SString.h"

namespace ORIEL {

class SLayoutSize {
 public:
  enum Unit { px = 0, dp = 1, dip = 2, sp = 3 };
  static constexpr float kWrapContent = -1.0f;
  static constexpr float kMatchParent = -2.0f;
  static constexpr float kUnspecified = -3.0f;
  // The largest length a layout takes, in its unit: far past any screen,
  // and far enough from the int range that a scaled length, and the sums a
  // layout makes of many of them, stay inside it. A longer one in a layout
  // is taken as this, with a warning in the log.
  static constexpr float kLargest = 100000.0f;
  // The largest length in pixels ToPixels gives, at any scale.
  static constexpr int kLargestPixels = 1 << 24;

  SLayoutSize();  // 0 in the default unit
  SLayoutSize(float value, int unit) : fSize(value), unit(unit) {}
  static SLayoutSize FromString(const SStringW& text);

  void Clear();
  void Parse(const SStringW& text);
  void SetWrapContent() { fSize = kWrapContent; }
  void SetMatchParent() { fSize = kMatchParent; }
  void SetUnspecified() { fSize = kUnspecified; }
  bool IsWrapContent() const;
  bool IsMatchParent() const;
  bool IsSpecified() const;
  bool IsValid() const { return fSize >= 0.0f; }
  bool IsZero() const;
  // Pixels at the scale (percent), within ±kLargestPixels; a length that
  // is no number is 0.
  int ToPixels(int scale) const;
  bool operator==(const SLayoutSize& o) const;

  // The process-wide unit of sizes written without one: "px" at start; an
  // unknown name sets "px".
  static void SetDefaultUnit(const SStringW& name);
  static int GetDefaultUnit();
  // The unit's index, or -1 for an unknown name (case ignored).
  static int UnitFromName(const SStringW& name);

  float fSize;
  int unit;
};

}  // namespace ORIEL
