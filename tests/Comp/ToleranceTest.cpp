// Computed values against their limits: sums that equal a limit on paper meet it from either
// side of it in binary; a real difference beyond the tolerance still counts.
#include "Comp/AA_Tolerance.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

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
    EXPECT_EQ(tol::Below(c.value, c.limit), !c.reaches);
    EXPECT_EQ(tol::AtMost(c.value, c.limit), !c.exceeds);
    EXPECT_EQ(tol::Equal(c.value, c.limit), c.reaches && !c.exceeds);
  }
}

}  // namespace
