#pragma once
// Console output of a benchmark run plus the fastest repetition of each benchmark, the figure
// least disturbed by other load on the machine, for the ratios a benchmark checks.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class FastestReporter : public benchmark::ConsoleReporter {
 public:
  FastestReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const std::string name = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
      keepFastest(times, name, r.GetAdjustedRealTime());
      keepFastest(cpuTimes, name, r.GetAdjustedCPUTime());
    }
  }

  // Fastest time of a benchmark ("BM_X", or "BM_X/50000" with an argument); negative when it did not run.
  double Time(const std::string& name) const { return find(times, name); }
  double CpuTime(const std::string& name) const { return find(cpuTimes, name); }

 private:
  static void keepFastest(std::map<std::string, double>& m, const std::string& name, double t) {
    const auto [it, added] = m.emplace(name, t);
    if (!added) it->second = std::min(it->second, t);
  }
  static double find(const std::map<std::string, double>& m, const std::string& name) {
    const auto it = m.find(name);
    return it == m.end() ? -1.0 : it->second;
  }

  std::map<std::string, double> times, cpuTimes;
};
