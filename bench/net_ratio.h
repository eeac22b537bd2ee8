/*
 * Collects results while benchmarks run and compares them afterwards. ReportRuns prints the normal
 * table and stores a rate and a time under each run's full name; PrintRatio then looks up two of
 * those names and divides their rates. It therefore has to be called after the run, with names
 * spelled as the library reports them. A name that was not reported reads as 0.
 */
#pragma once
// Console reporter that also remembers each benchmark's rate, so a benchmark binary can print
// the ratio of two of its runs side by side.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "Goal.h"

namespace NetBench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            // Without a byte counter the rate is iterations per second of real time: 1000
            // iterations in 0.5 s give 2000.
            const double rate = it != run.counters.end() ? double(it->second)
                                                         : double(run.iterations) / run.real_accumulated_time;
            // A later run with the same name replaces the earlier one.
            m_rates[run.benchmark_name()] = rate;
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    double Rate(const std::string& name) const {
        auto it = m_rates.find(name);
        return it == m_rates.end() ? 0 : it->second;
    }
    double Time(const std::string& name) const {
        auto it = m_times.find(name);
        return it == m_times.end() ? 0 : it->second;
    }
    void PrintRatio(const char* label, const std::string& ours, const std::string& reference,
                    double goal) const {
        const double a = Rate(ours);
        const double b = Rate(reference);
        if (!m_summaryStarted) {
            std::printf("\nsummary:\n");
            m_summaryStarted = true;
        }
        std::printf("RATIO %-28s %8.3f  (goal >= %.2f)  %s %.1f MB/s vs %s %.1f MB/s\n", label,
                    b > 0 ? a / b : 0.0, goal, ours.c_str(), a / 1e6, reference.c_str(), b / 1e6);
        // The goal line takes the label with blanks and slashes turned into underscores: "rc4
        // ours/ref" becomes "rc4_ours_ref".
        std::string name = label;
        for (char& c : name)
            if (c == ' ' || c == '/') c = '_';
        QovBench::PrintGoal(name, b > 0 ? a / b : 0.0, ">=", goal, "x");
    }

private:
    std::map<std::string, double> m_rates;
    std::map<std::string, double> m_times;
    // Mutable so that the const PrintRatio can print the heading just once.
    mutable bool m_summaryStarted = false;
};

}  // namespace NetBench
