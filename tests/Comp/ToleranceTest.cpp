// Computed values against their limits: sums that equal a limit on paper meet it from either
// side of it in binary; a real difference beyond the tolerance still counts.
#include "Comp/AA_Tolerance.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Adds from left to right in binary so that the rounding errors build up as in a real calculation.
// The order of the values matters: another order may land on the other side of the limit.
double sum(std::initializer_list<double> values) {
  double s = 0;
  for (double v : values) s += v;
  return s;
}

TEST(Tolerance, ValuesAgainstALimit) {
  const struct {
    const char* what;
    double value, limit;
    bool reaches, exceeds;
  } cases[] = {
      {"a sum a hair above the limit", sum({1.6, 3.2, 1.2}), 6, true, false},
      {"a sum a hair below the limit", sum({1.2, 1.6, 2.4, 0.8}), 6, true, false},
      {"lengths a hair above", sum({6.4, 10.3, 13.3}), 30, true, false},
      {"the limit itself", 6, 6, true, false},
      {"within the tolerance above", 6.00005, 6, true, false},
      {"within the tolerance below", 5.99995, 6, true, false},
      {"beyond the tolerance above", 6.0002, 6, true, true},
      {"beyond the tolerance below", 5.9998, 6, false, false},
      {"negative limits", -15.00005, -15, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tol::Reaches(c.value, c.limit), c.reaches);
    EXPECT_EQ(tol::Exceeds(c.value, c.limit), c.exceeds);
    // Below and AtMost must be exact opposites of Reaches and Exceeds, and Equal holds where the
    // limit is reached but not exceeded.
    EXPECT_EQ(tol::Below(c.value, c.limit), !c.reaches);
    EXPECT_EQ(tol::AtMost(c.value, c.limit), !c.exceeds);
    EXPECT_EQ(tol::Equal(c.value, c.limit), c.reaches && !c.exceeds);
  }
}

// Cuts toward zero, so 75.239 gives 7523 and -0.019 gives -1. A value within the tolerance of the
// next hundredth counts as having reached it: 5.99995 gives 600, but 5.9998 gives 599.
TEST(Tolerance, TruncatedHundredths) {
  const struct {
    double value;
    int hundredths;
  } cases[] = {{sum({1.2, 1.6, 2.4, 0.8}), 600},  {-sum({1.2, 1.6, 2.4, 0.8}), -600}, {sum({6.4, 10.3, 13.3}), 3000},
               {75.239, 7523}, {-0.019, -1}, {0, 0}, {5.9998, 599}, {5.99995, 600}};
  for (const auto& c : cases) EXPECT_EQ(tol::TruncatedHundredths(c.value), c.hundredths) << c.value;
}

// Halves go to the even neighbour, 62.5 to 62 and 1.5 to 2. The tolerance also decides what a half
// is: 37.49999999999999 rounds to 38, while 2.4998 goes down to 2 and 2.5002 up to 3.
TEST(Tolerance, TruncatedAndRoundedToWholeNumbers) {
  const struct {
    double value, truncated;
    long long rounded;
  } cases[] = {{200.0 / -6 * 15 + (300 - 200.0 / -6 * 18), 400, 400},  // 399.99999999999994
               {1.2 / 3.2 * 100, 37, 38},                              // 37.49999999999999, a half
               {62.5, 62, 62},
               {1.5, 1, 2},
               {-2.5, -2, -2},
               {-3.5, -3, -4},
               {2.4998, 2, 2},
               {2.5002, 2, 3},
               {433.3333, 433, 433},
               {0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(tol::Truncated(c.value), c.truncated) << c.value;
    EXPECT_EQ(tol::RoundHalfEven(c.value), c.rounded) << c.value;
  }
}

}  // namespace
