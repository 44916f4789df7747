// The range of the lengths and places a layout hands on.
#pragma once

#include <algorithm>

namespace ORIEL {

// Every size is bounded (SLayoutSize::kLargestPixels), but a row of many
// children, or a child's own measure of such a row, could still pass the
// int range: sums are made in 64 bits and brought back within this, which
// leaves room to add a few of them in an int.
constexpr long long kLargestPlace = 1LL << 28;

inline int SaturatePlace(long long value) { return static_cast<int>(std::clamp(value, -kLargestPlace, kLargestPlace)); }

}  // namespace ORIEL
