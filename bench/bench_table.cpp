/*
 * Turns Google Benchmark's aggregate results into tables of steps by frame size and into pass/fail
 * targets. MedianCollector sits in the reporter chain: it keeps the median and min real times
 * keyed by aggregate and benchmark name, and it still prints the usual console output. After the
 * run, PrintTables reads those times back through Milliseconds, prints one table per aggregate,
 * and judges each target as the ratio of two medians from the same run.
 */
#include "bench_table.h"

#include <cstdio>
#include <string>

namespace kestrava::bench {

void MedianCollector::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // Only aggregates reach here when repetitions report aggregates only; mean, stddev and any
    // other statistic are skipped.
    if (run.run_type == Run::RT_Aggregate &&
        (run.aggregate_name == "median" || run.aggregate_name == "min")) {
      // Real time per iteration, converted from the run's own unit.
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      // For example, 12.5 in milliseconds divided by the millisecond multiplier 1000 gives 0.0125
      // s, stored as 12.5 under "median:1920x1080/encode"; a later run with the same name
      // overwrites it.
      times_[run.aggregate_name + ":" + run.run_name.function_name] = seconds * 1000.0;
    }
  }
  // Forwarding keeps the normal console report, including the aggregates not stored here.
  ConsoleReporter::ReportRuns(runs);
}

double MedianCollector::Milliseconds(const std::string& aggregate, const std::string& size,
                                     const std::string& step) const {
  const auto it = times_.find(aggregate + ":" + size + "/" + step);
  // The -1 sentinel is what the tables and targets test for to tell a missing run from a measured
  // one.
  return it == times_.end() ? -1.0 : it->second;
}

namespace {

void PrintTable(const MedianCollector& medians, const std::string& aggregate,
                const std::vector<std::string>& sizes,
                const std::vector<std::pair<std::string, std::string>>& steps) {
  std::printf("\nPer frame, %s real time in ms\n", aggregate.c_str());
  std::printf("%-34s", "step");
  for (const std::string& size : sizes) std::printf("%12s", size.c_str());
  std::printf("\n");
  for (const auto& [step, label] : steps) {
    std::printf("%-34s", label.c_str());
    for (const std::string& size : sizes) {
      const double ms = medians.Milliseconds(aggregate, size, step);
      // Any negative value prints as "-", so a size or step filtered out leaves a gap rather than
      // a number.
      if (ms < 0) {
        std::printf("%12s", "-");
      } else {
        std::printf("%12.3f", ms);
      }
    }
    std::printf("\n");
  }
}

}  // namespace

bool PrintTables(const MedianCollector& medians, const std::vector<std::string>& sizes,
                 const std::vector<std::pair<std::string, std::string>>& steps,
                 const std::vector<Target>& targets) {
  PrintTable(medians, "median", sizes, steps);
  PrintTable(medians, "min", sizes, steps);

  // Stays true when every target is "not measured", so a filtered run does not report a miss.
  bool allMet = true;
  std::printf("\nTargets: ratios of the medians within this run, judged; of the minimums beside\n");
  for (const Target& target : targets) {
    const double step = medians.Milliseconds("median", target.size, target.step);
    const double floor = medians.Milliseconds("median", target.size, target.floor);
    const double stepMin = medians.Milliseconds("min", target.size, target.step);
    const double floorMin = medians.Milliseconds("min", target.size, target.floor);
    // A floor of zero is treated as missing too, which keeps the ratios below from dividing by
    // zero.
    if (step < 0 || floor <= 0 || stepMin < 0 || floorMin <= 0) {
      // Left out by a --benchmark_filter: nothing to judge.
      std::printf("  %-52s  not measured\n", target.what.c_str());
      continue;
    }
    // For example, a whole grab median of 26 ms over a plain encode median of 20 ms gives 1.30,
    // which is met against a limit of 1.3; the minimums' ratio is printed only and never judged.
    const double ratio = step / floor;
    const bool met = ratio <= target.limit;
    allMet = allMet && met;
    std::printf("  %-52s  %5.2fx (minimums %5.2fx, limit %.1fx)  %s\n", target.what.c_str(), ratio,
                stepMin / floorMin, target.limit, met ? "met" : "MISSED");
  }
  std::fflush(stdout);
  return allMet;
}

}  // namespace kestrava::bench
