#pragma once

// Collects the medians and minimums of the benchmark's repetitions and
// prints them as tables of steps by frame size, with the targets as ratios
// measured in the same run.
//
// Targets are judged on the medians, the typical cost of a step against the
// typical cost of its floor; the ratio of the minimums, the fastest
// repetitions, is printed beside it.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace kestrava::bench {

// Benchmarks are named "<size>/<step>", e.g. "1920x1080/encode".
class MedianCollector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;

  // Real time in milliseconds of one aggregate ("median" or "min");
  // negative when the run is missing.
  double Milliseconds(const std::string& aggregate, const std::string& size,
                      const std::string& step) const;

 private:
  std::map<std::string, double> times_;  // "<aggregate>:<size>/<step>"
};

struct Target {
  std::string what;  // e.g. "whole grab / plain encode at 1920x1080"
  std::string size;
  std::string step;   // numerator
  std::string floor;  // denominator
  double limit;
};

// Prints the table and the targets; returns false when a target is missed.
bool PrintTables(const MedianCollector& medians, const std::vector<std::string>& sizes,
                 const std::vector<std::pair<std::string, std::string>>& steps,
                 const std::vector<Target>& targets);

}  // namespace kestrava::bench
