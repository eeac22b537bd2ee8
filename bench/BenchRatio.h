#pragma once
// Shared main for the core benchmarks: runs the registered benchmarks, then prints one
// summary line per benchmark ("name: N ns per item") and, when asked, the ratio of two (with
// a GOAL line for bench/run.sh when the ratio has a goal).
#include <benchmark/benchmark.h>

#include "Goal.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace QovBench {

// Records the time per item (a benchmark's "items" counter, else per iteration) of each run.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            double items = static_cast<double>(run.iterations);
            const auto counter = run.counters.find("items");
            if (counter != run.counters.end() && counter->second.value > 0) items = counter->second.value;
            const double ns = run.real_accumulated_time * 1e9 / items;
            nsPerItem[run.benchmark_name()] = ns;
            repetitions[run.benchmark_name()].push_back(ns);
            cpuRepetitions[run.benchmark_name()].push_back(run.cpu_accumulated_time * 1e9 / items);
        }
    }
    // The median of a benchmark's repetitions (its only run without repetitions); 0 when absent.
    double Median(const std::string& name) const { return MedianOf(repetitions, name); }
    // The same of the calling thread's CPU time (a figure that a busy machine disturbs less).
    double CpuMedian(const std::string& name) const { return MedianOf(cpuRepetitions, name); }
    std::map<std::string, double> nsPerItem;                    // the last run of each
    std::map<std::string, std::vector<double>> repetitions;     // every run of each
    std::map<std::string, std::vector<double>> cpuRepetitions;  // the same, CPU time

private:
    static double MedianOf(const std::map<std::string, std::vector<double>>& runs, const std::string& name) {
        const auto found = runs.find(name);
        if (found == runs.end() || found->second.empty()) return 0;
        std::vector<double> sorted = found->second;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
};

// A ratio of two benchmarks (measured / baseline) with its goal: GOAL name=<goalName> ...
// goal=<op><bound>.
struct RatioGoal {
    std::string measured;
    std::string baseline;
    std::string goalName;
    double bound;
    const char* op = "<=";
};

// ratios: pairs of (measured, baseline) benchmark names; goals: ratios with a goal.
inline int RunAndSummarise(int argc, char** argv,
                           const std::vector<std::pair<std::string, std::string>>& ratios,
                           const std::vector<RatioGoal>& goals = {}) {
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nsummary:\n");
    for (const auto& [name, ns] : reporter.nsPerItem)
        std::printf("  %s: %.2f ns per item\n", name.c_str(), ns);
    for (const auto& [measured, baseline] : ratios) {
        const auto m = reporter.nsPerItem.find(measured);
        const auto b = reporter.nsPerItem.find(baseline);
        if (m == reporter.nsPerItem.end() || b == reporter.nsPerItem.end() || b->second <= 0) continue;
        std::printf("  ratio %s / %s = %.3f\n", measured.c_str(), baseline.c_str(), m->second / b->second);
    }
    for (const RatioGoal& goal : goals) {
        const auto m = reporter.nsPerItem.find(goal.measured);
        const auto b = reporter.nsPerItem.find(goal.baseline);
        if (m == reporter.nsPerItem.end() || b == reporter.nsPerItem.end() || b->second <= 0) continue;
        std::printf("  ratio %s / %s = %.3f (goal %s %g)\n", goal.measured.c_str(), goal.baseline.c_str(),
                    m->second / b->second, goal.op, goal.bound);
        PrintGoal(goal.goalName, m->second / b->second, goal.op, goal.bound, "x");
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace QovBench
