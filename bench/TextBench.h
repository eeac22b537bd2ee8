/*
 * Runs the registered Google Benchmark cases and turns their throughput counters into text lines.
 * Main passes its reporter to RunSpecifiedBenchmarks, which hands results to ReportRuns; that
 * fills the rate map, and Main reads the map only once the run is over. Ratios and goals find
 * benchmarks by full name, so a name with no recorded rate gives no line rather than an error.
 */
#pragma once
// Main for the text benchmarks: runs them, then prints each throughput as a FIGURE line and
// the requested throughput ratios as RATIO lines (bench/run.sh gathers both).
#include <benchmark/benchmark.h>

#include "Goal.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace TextBench {

class ThroughputReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregate rows (mean, median and so on, added when there are repetitions) and failed
            // runs stay out, so rate holds measured runs alone.
            if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
            const double seconds = run.real_accumulated_time;
            if (seconds <= 0) continue;
            // Bytes win when a benchmark sets both counters. They become decimal megabytes:
            // 250,000,000 bytes per second is kept as 250 MB/s. Repetitions share a name, so the
            // last one overwrites the others.
            if (auto b = run.counters.find("bytes_per_second"); b != run.counters.end())
                rate[run.benchmark_name()] = {b->second.value / 1e6, "MB/s"};
            else if (auto i = run.counters.find("items_per_second"); i != run.counters.end())
                rate[run.benchmark_name()] = {i->second.value, "per second"};
        }
    }
    std::map<std::string, std::pair<double, const char*>> rate;
};

// A throughput ratio with a goal: GOAL name=<goalName> value=<ratio> goal=>=<bound>.
struct ThroughputGoal {
    std::string measured;
    std::string baseline;
    std::string goalName;
    double bound;
};

// ratios: (measured, baseline) pairs; each is printed as measured throughput / baseline's.
inline int Main(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& ratios,
                const std::vector<ThroughputGoal>& goals = {}) {
    benchmark::Initialize(&argc, argv);
    ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const auto& [name, value] : reporter.rate)
        std::printf("FIGURE %s = %.1f %s\n", name.c_str(), value.first, value.second);
    for (const auto& [measured, baseline] : ratios) {
        const auto m = reporter.rate.find(measured);
        const auto b = reporter.rate.find(baseline);
        // The zero test guards the division. Units are not compared, so both names of a pair need
        // the same kind of counter.
        if (m == reporter.rate.end() || b == reporter.rate.end() || b->second.first <= 0) continue;
        std::printf("RATIO %s / %s = %.3f\n", measured.c_str(), baseline.c_str(),
                    m->second.first / b->second.first);
    }
    for (const ThroughputGoal& goal : goals) {
        const auto m = reporter.rate.find(goal.measured);
        const auto b = reporter.rate.find(goal.baseline);
        if (m == reporter.rate.end() || b == reporter.rate.end() || b->second.first <= 0) continue;
        QovBench::PrintGoal(goal.goalName, m->second.first / b->second.first, ">=", goal.bound, "x");
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace TextBench
