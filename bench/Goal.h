#pragma once
// The machine-readable goal line that bench/run.sh gathers into its closing table:
//
//   GOAL name=<id> value=<number> goal=<op><number> [unit=<text>]
//
// op is "<=" or ">="; name and unit carry no spaces. Print one line per goal and run; run.sh
// runs each benchmark several times and reports the median of the values, their spread and
// whether the median meets the goal (bench/README.md).
#include <cstdio>
#include <string>

namespace QovBench {

inline void PrintGoal(const std::string& name, double value, const char* op, double goal,
                      const std::string& unit = "") {
    std::printf("GOAL name=%s value=%.6g goal=%s%g%s%s\n", name.c_str(), value, op, goal,
                unit.empty() ? "" : " unit=", unit.c_str());
    std::fflush(stdout);
}

}  // namespace QovBench
