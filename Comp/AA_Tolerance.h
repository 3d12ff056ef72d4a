#pragma once
// Computed horse powers, capacities, loads, lengths, charges, rates and volumes meet their
// limits within a tolerance. A sum, product, ratio or unit conversion that equals a limit on
// paper lands a hair above or below it in binary (1.6 + 3.2 + 1.2 gives 6.000000000000001,
// 6.4 + 10.3 + 13.3 gives 30.000000000000004), and a plain comparison then goes the wrong way.
// Every comparison of such a value with a bound goes through these; counts stay exact.

#include <cmath>

namespace tol {

inline constexpr double kTolerance = 1e-4;

// value + 1e-4 >= limit: the value is at least the limit.
constexpr bool Reaches(double value, double limit) { return value + kTolerance >= limit; }
// value - 1e-4 > limit: the value is over the limit.
constexpr bool Exceeds(double value, double limit) { return value - kTolerance > limit; }
// The value is under the limit: it does not reach it.
constexpr bool Below(double value, double limit) { return !Reaches(value, limit); }
// The value is at most the limit: it does not exceed it.
constexpr bool AtMost(double value, double limit) { return !Exceeds(value, limit); }
// The two values are the same within the tolerance.
inline bool Equal(double a, double b) { return std::fabs(a - b) <= kTolerance; }

// A value truncated toward zero: within the tolerance under a whole number, it counts as that
// number (399.99999999999994 gives 400).
inline double Truncated(double value) { return std::trunc(value + std::copysign(kTolerance, value)); }

// A value rounded to the nearest whole number, halves to the even neighbour: within the
// tolerance of a half, it is that half (37.49999999999999 gives 38, as 37.5 does).
inline long long RoundHalfEven(double value) {
  const double lower = std::floor(value);
  if (Equal(value - lower, 0.5)) return static_cast<long long>(std::fmod(lower, 2) == 0 ? lower : lower + 1);
  return std::llround(value);
}

// A value truncated toward zero to whole hundredths (metres to centimetres): within the
// tolerance under a hundredth, it counts as that hundredth (5.999999999999999 gives 600).
inline int TruncatedHundredths(double value) {
  return static_cast<int>(std::trunc((value + std::copysign(kTolerance, value)) * 100));
}

}  // namespace tol
