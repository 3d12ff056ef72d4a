#pragma once
// The figures a benchmark checks against its limits and the runs that failed. Each limit is a
// goal: what the user must not wait longer for, or what the code must not cost more than, said
// beside the limit. A time is checked as a ratio to a floor measured in the same run that does
// the same kind of work (the plain fetch of the rows the work reads, a loop over the same data,
// an empty page): a slower or busier machine slows both alike, so the limit holds on any machine;
// a goal in milliseconds is carried over to the floor's time on the machine it was set on. Each
// figure is printed with its absolute value, for the record, its limit and its goal; the exit
// status is 1 when a run failed (with the reason), 2 when a figure is over its limit, else 0. A
// figure below 0 was not measured (a filtered run) and checks nothing.
#include <cstdio>
#include <string>

class BenchLimits {
 public:
  // A run whose work failed: the benchmark fails, with the reason.
  void Fail(const std::string& what, const std::string& reason) {
    std::printf("%s: FAILED: %s\n", what.c_str(), reason.c_str());
    std::fflush(stdout);
    failed_ = true;
  }

  // "what: 12.3 ms = 2.41 x <floor> (5.1 ms), limit 3 x (goal: <goal>)". A figure measured
  // without its floor is a failure: the ratio cannot be checked.
  void CheckRatio(const std::string& what, double figure, const std::string& floorWhat, double floor, double limit,
                  const std::string& goal, const char* unit = "ms") {
    if (figure < 0) return;
    if (floor <= 0) {
      Fail(what, "its floor (" + floorWhat + ") was not measured");
      return;
    }
    const double ratio = figure / floor;
    const bool over = ratio > limit;
    std::printf("%s: %.4g %s = %.3g x %s (%.4g %s), limit %.3g x (goal: %s)%s\n", what.c_str(), figure, unit, ratio,
                floorWhat.c_str(), floor, unit, limit, goal.c_str(), over ? "  OVER THE LIMIT" : "");
    over_ |= over;
  }

  // A figure that does not depend on the machine (a ratio of two times, a size, a count).
  void Check(const std::string& what, double figure, double limit, const char* unit, const std::string& goal) {
    if (figure < 0) return;
    const bool over = figure > limit;
    std::printf("%s: %.2f %s, limit %.2f %s (goal: %s)%s\n", what.c_str(), figure, unit, limit, unit, goal.c_str(),
                over ? "  OVER THE LIMIT" : "");
    over_ |= over;
  }

  bool Failed() const { return failed_; }
  bool Over() const { return over_; }
  int ExitCode() const { return failed_ ? 1 : over_ ? 2 : 0; }

 private:
  bool failed_ = false;
  bool over_ = false;
};
