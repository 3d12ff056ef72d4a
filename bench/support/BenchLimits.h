#pragma once
// The figures a benchmark checks against its limits: each one printed with its limit, and the
// program's exit status non-zero when any is over (a filtered run that did not measure a figure
// checks nothing for it).

#include <cstdio>

class BenchLimits {
 public:
  // Prints "what: figure unit (limit L unit)", marked when over; a figure <= 0 was not measured.
  void Check(const char* what, double figure, double limit, const char* unit) {
    if (figure <= 0) return;
    const bool over = figure > limit;
    std::printf("%s: %.2f %s (limit %.2f %s)%s\n", what, figure, unit, limit, unit, over ? "  OVER THE LIMIT" : "");
    over_ |= over;
  }
  bool Over() const { return over_; }
  // 2 when a figure was over its limit, else 0.
  int ExitCode() const { return over_ ? 2 : 0; }

 private:
  bool over_ = false;
};
