#pragma once
// Console output of a benchmark run plus, for each benchmark, the time of every repetition (the
// fastest is the figure least disturbed by other load on the machine, for the ratios a benchmark
// checks) and every run that failed, with its reason. Times are in milliseconds, whatever unit
// the benchmark prints in.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/BenchLimits.h"

class FastestReporter : public benchmark::ConsoleReporter {
 public:
  FastestReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
      if (r.error_occurred) {
        failures.emplace_back(name, r.error_message);
        continue;
      }
      const double iterations = r.iterations > 0 ? double(r.iterations) : 1.0;
      times[name].push_back(r.real_accumulated_time / iterations * 1e3);
      cpuTimes[name].push_back(r.cpu_accumulated_time / iterations * 1e3);
    }
  }

  // Fastest time of a benchmark ("BM_X", or "BM_X/50000" with an argument), in ms; negative when
  // it did not run.
  double Time(const std::string& name) const { return pick(times, name, 0); }
  double CpuTime(const std::string& name) const { return pick(cpuTimes, name, 0); }
  double Median(const std::string& name) const { return pick(times, name, 1); }
  double Slowest(const std::string& name) const { return pick(times, name, 2); }

  // Each failed run makes the benchmark fail, with its reason.
  void ReportFailures(BenchLimits& limits) const {
    for (const auto& [name, reason] : failures) limits.Fail(name, reason.empty() ? "the run failed" : reason);
  }

  // Runs the registered benchmarks the command line names through this reporter; each failed run
  // goes to the limits.
  void RunAll(int* argc, char** argv, BenchLimits& limits) {
    benchmark::Initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks(this);
    benchmark::Shutdown();
    ReportFailures(limits);
  }

  std::vector<std::pair<std::string, std::string>> failures;

 private:
  // which: 0 the fastest, 1 the median, 2 the slowest.
  static double pick(const std::map<std::string, std::vector<double>>& m, const std::string& name, int which) {
    const auto it = m.find(name);
    if (it == m.end() || it->second.empty()) return -1.0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    return which == 0 ? v.front() : which == 1 ? v[v.size() / 2] : v.back();
  }

  std::map<std::string, std::vector<double>> times, cpuTimes;
};
