#pragma once
// The console reporter of the benchmarks that print their own ratios: it
// keeps each benchmark's time per pass from the runs themselves (with
// --benchmark_repetitions, the median of the repetitions; the _mean,
// _median, _stddev and _cv rows are aggregates, not passes) or, where only
// aggregates are reported, from the median row.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      const std::string name = run.run_name.str();
      if (run.run_type == Run::RT_Iteration) {
        runs_[name].push_back({run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()});
        if (std::find(order_.begin(), order_.end(), name) == order_.end()) order_.push_back(name);
      } else if (run.aggregate_name == "median") {
        medians_[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        if (std::find(order_.begin(), order_.end(), name) == order_.end()) order_.push_back(name);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Real and CPU time per pass, in the benchmark's unit; false when absent.
  bool Median(const std::string& name, double out[2]) const {
    if (auto it = runs_.find(name); it != runs_.end() && !it->second.empty()) {
      for (int k = 0; k < 2; ++k) {
        std::vector<double> v;
        for (const auto& t : it->second) v.push_back(t[k]);
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        out[k] = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
      }
      return true;
    }
    if (auto it = medians_.find(name); it != medians_.end()) {
      out[0] = it->second[0];
      out[1] = it->second[1];
      return true;
    }
    return false;
  }
  // The benchmarks that ran without error, in the order they ran.
  const std::vector<std::string>& Names() const { return order_; }

 private:
  std::map<std::string, std::vector<std::array<double, 2>>> runs_;
  std::map<std::string, std::array<double, 2>> medians_;
  std::vector<std::string> order_;
};

}  // namespace bench
