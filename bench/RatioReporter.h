#pragma once
// The reporting of the benchmarks that set their time beside a reference's
// (a peer library doing the same work). Every report goes on to the
// reporters Google Benchmark's own flags ask for: --benchmark_format on the
// screen, --benchmark_out and --benchmark_out_format into a file. Each
// benchmark's time per pass is kept for the ratios (with
// --benchmark_repetitions, the median of the repetitions; the _mean,
// _median, _stddev and _cv rows are aggregates, not passes) or, where only
// aggregates are reported, taken from the median row.
//
// The console table goes out as the runs end, and the bench prints its
// ratios after it. A JSON or CSV report, which a script reads whole, waits
// until every benchmark has run: then the rows of each benchmark that has
// references (its passes, and the median of its repetitions) carry, as the
// counters "real_over:<reference>" and "cpu_over:<reference>", their time
// over the reference's median time, so that the report alone pairs every
// benchmark with its references; the bench's own lines of ratios then go to
// stderr, out of the report's way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// The names of the benchmarks `name` is set against, among those that ran
// (`ran`, in their order); none for a reference itself.
using References = std::function<std::vector<std::string>(const std::string& name, const std::vector<std::string>& ran)>;

// Each benchmark's real and CPU time per pass, from the runs reported to it.
class PassTimes {
 public:
  void Keep(const benchmark::BenchmarkReporter::Run& run) {
    using Run = benchmark::BenchmarkReporter::Run;
    if (run.error_occurred || run.iterations <= 0) return;
    const std::string name = run.run_name.str();
    if (run.run_type == Run::RT_Iteration) {
      runs_[name].push_back({run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()});
    } else if (run.aggregate_name == "median") {
      medians_[name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
    } else {
      return;
    }
    if (std::find(order_.begin(), order_.end(), name) == order_.end()) order_.push_back(name);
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

// Passes every report on to `inner`, keeping the times. Holding, it passes
// the runs on together once all have run, with the ratio counters added.
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  RatioReporter(benchmark::BenchmarkReporter* inner, bool hold, References references)
      : inner_(inner), hold_(hold), references_(std::move(references)) {}

  bool ReportContext(const Context& context) override {
    // Where the library pointed this reporter (the file of --benchmark_out).
    inner_->SetOutputStream(&GetOutputStream());
    inner_->SetErrorStream(&GetErrorStream());
    return inner_->ReportContext(context);
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times_.Keep(run);
    if (hold_)
      held_.insert(held_.end(), runs.begin(), runs.end());
    else
      inner_->ReportRuns(runs);
  }
  void Finalize() override {
    if (hold_ && !held_.empty()) {
      for (Run& run : held_) AddRatios(&run);
      // In one call: the CSV report takes its columns from the first call's counters.
      inner_->ReportRuns(held_);
      held_.clear();
    }
    inner_->Finalize();
  }

  const PassTimes& Times() const { return times_; }

 private:
  void AddRatios(Run* run) const {
    const bool pass = run->run_type == Run::RT_Iteration || run->aggregate_name == "median";
    if (run->error_occurred || run->iterations <= 0 || !pass || !references_) return;
    const std::string name = run->run_name.str();
    for (const std::string& reference : references_(name, times_.Names())) {
      double ref[2];
      if (!times_.Median(reference, ref) || ref[0] <= 0 || ref[1] <= 0) continue;
      run->counters["real_over:" + reference] = run->GetAdjustedRealTime() / ref[0];
      run->counters["cpu_over:" + reference] = run->GetAdjustedCPUTime() / ref[1];
    }
  }

  benchmark::BenchmarkReporter* inner_;
  bool hold_;
  References references_;
  PassTimes times_;
  std::vector<Run> held_;
};

namespace detail {

// The value of `--<flag>=` on the command line (the last one wins), else of
// the environment variable Google Benchmark reads for it.
inline std::string FlagValue(int argc, char** argv, const char* flag, const char* variable) {
  const std::string prefix = std::string("--") + flag + "=";
  std::string value;
  bool given = false;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
      value = argv[i] + prefix.size();
      given = true;
    }
  if (!given)
    if (const char* env = std::getenv(variable)) value = env;
  return value;
}

// A reporter of Google Benchmark's own for the file's `format`; null where
// the library makes the file's reporter itself: for CSV (a reporter the
// library marks as going away: its file carries the passes without the
// ratios) and for a name it does not know, which it reports.
inline std::unique_ptr<benchmark::BenchmarkReporter> ReporterFor(const std::string& format) {
  if (format == "json") return std::make_unique<benchmark::JSONReporter>();
  if (format == "console") return std::make_unique<benchmark::ConsoleReporter>(benchmark::ConsoleReporter::OO_None);
  return nullptr;
}

}  // namespace detail

// Runs the benchmarks the flags select, reported as the flags ask, each
// benchmark paired with its `references`; then `printRatios` writes the
// bench's own lines of ratios into the stream it is given (the screen's
// table's, or stderr beside a JSON or CSV report).
inline int RunPaired(int argc, char** argv, References references,
                     const std::function<void(const PassTimes&, std::FILE*)>& printRatios) {
  // Read before Initialize takes the flags out of the command line.
  const std::string out = detail::FlagValue(argc, argv, "benchmark_out", "BENCHMARK_OUT");
  std::string outFormat = detail::FlagValue(argc, argv, "benchmark_out_format", "BENCHMARK_OUT_FORMAT");
  if (outFormat.empty()) outFormat = "json";
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The reporter --benchmark_format and the console flags ask for (the
  // library keeps it).
  benchmark::BenchmarkReporter* screen = benchmark::CreateDefaultDisplayReporter();
  const bool table = dynamic_cast<benchmark::ConsoleReporter*>(screen) != nullptr;
  RatioReporter display(screen, !table, references);
  std::unique_ptr<benchmark::BenchmarkReporter> fileInner = out.empty() ? nullptr : detail::ReporterFor(outFormat);
  if (fileInner) {
    // The library points the file's reporter at the file.
    RatioReporter file(fileInner.get(), true, references);
    benchmark::RunSpecifiedBenchmarks(&display, &file);
  } else {
    // Without a file, or with one whose reporter the library makes.
    benchmark::RunSpecifiedBenchmarks(&display);
  }
  printRatios(display.Times(), table ? stdout : stderr);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
