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

}  // namespace tol
