#!/usr/bin/env bash
# Builds the bench preset and runs every benchmark binary, printing its figures; the ratios
# (RATIO/FIGURE lines and "summary:" blocks of each binary's first run) are gathered again at
# the end, followed by one table of the goals: every GOAL line (bench/Goal.h, bench/README.md)
# with the median of its runs, their spread and whether the median meets the goal, and the
# load average at the start and at the end. Benchmarks are measurements, never pass/fail tests.
#
#   bash bench/run.sh                              # every benchmark, 5 runs each
#   QOV_BENCH_RUNS=1 bash bench/run.sh             # one run each
#   QOV_BENCH_ONLY="core_timers core_logger" bash bench/run.sh   # only these (client_memory too)
#
# Extra arguments go to every benchmark binary. bench/client_memory.sh reports the client's peak
# resident memory through the sample game, and bench/dev_workflow.sh the developer's edit-to-screen
# and live-reload times.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${QOV_JOBS:-8}"
runs="${QOV_BENCH_RUNS:-5}"
only="${QOV_BENCH_ONLY:-}"
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
    echo "bench/run.sh: QOV_BENCH_RUNS must be a positive whole number, not '$runs'" >&2
    exit 2
fi
scripts/setup.sh
# The word-filter benchmark compares with Hyperscan on the same word list and text.
if ! dpkg-query -W -f='${Status}' libhyperscan-dev 2>/dev/null | grep -q "install ok installed"; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends libhyperscan-dev
fi
cmake --preset bench >/dev/null
cmake --build build/bench -j "$jobs"

load_start="$(cut -d' ' -f1-3 /proc/loadavg)"
goals="$(mktemp)"
trap 'rm -f "$goals"' EXIT
summary=""
failures=""

selected() {
    [ -z "$only" ] || [[ " $only " == *" $1 "* ]]
}

# run_bench <name> <command...>: runs it $runs times, keeping its GOAL lines.
run_bench() {
    local name="$1"
    shift
    local run output status
    for ((run = 1; run <= runs; run++)); do
        printf '\n==== %s (run %d of %d) ====\n' "$name" "$run" "$runs"
        status=0
        output="$("$@" 2>&1)" || status=$?
        printf '%s\n' "$output"
        if [ "$run" -eq 1 ]; then
            summary+="$(printf '%s\n' "$output" | awk '/^summary:/{f=1} /^$/{f=0} (f || /^(RATIO|FIGURE)/) && !/^GOAL /{print}')"$'\n'
        fi
        printf '%s\n' "$output" | grep '^GOAL ' >>"$goals" || true
        if [ "$status" -ne 0 ]; then failures+="$name run $run failed (exit $status)"$'\n'; fi
    done
}

for exe in build/bench/bench/*; do
    [ -f "$exe" ] && [ -x "$exe" ] || continue
    selected "$(basename "$exe")" || continue
    run_bench "$(basename "$exe")" "$exe" "$@"
done
if selected client_memory; then
    run_bench client_memory bench/client_memory.sh build/bench/tools/client/qov_client
fi
if selected dev_workflow; then
    run_bench dev_workflow bench/dev_workflow.sh build/bench/tools/client/qov_client \
        build/bench/tools/hotfix_builder/hotfix_builder
fi
load_end="$(cut -d' ' -f1-3 /proc/loadavg)"

printf '\n==== summary (first run of each) ====\n%s' "$summary"
if [ -n "$failures" ]; then printf '\n%s' "$failures"; fi
printf '\n==== goals: median of %d run(s) ====\n' "$runs"
printf 'load average (1, 5, 15 min) at the start: %s; at the end: %s\n' "$load_start" "$load_end"
# GOAL name=<id> value=<x> goal=<op><y> [unit=<u>], one per run; grouped by name in the order
# first seen. Spread: the lowest and highest value, and their distance as a share of the median.
awk '
function number(x,   a) {
    a = x < 0 ? -x : x
    return a >= 1000 ? sprintf("%.0f", x) : sprintf("%.4g", x)
}
function field(key,   i) {
    for (i = 2; i <= NF; i++) if (index($i, key "=") == 1) return substr($i, length(key) + 2)
    return ""
}
$1 == "GOAL" {
    name = field("name"); value = field("value"); goal = field("goal"); unit = field("unit")
    if (name == "" || value == "" || goal !~ /^(<=|>=)/) next
    if (!(name in count)) { order[++names] = name; goals[name] = goal; units[name] = unit }
    values[name, ++count[name]] = value + 0
}
END {
    printf "%-36s %-14s %12s  %-28s %4s  %s\n", "benchmark", "goal", "median", "spread (min-max)", "runs", "result"
    for (k = 1; k <= names; k++) {
        name = order[k]; n = count[name]
        for (i = 1; i <= n; i++) v[i] = values[name, i]
        for (i = 2; i <= n; i++) {  # insertion sort: n is small
            x = v[i]
            for (j = i - 1; j >= 1 && v[j] > x; j--) v[j + 1] = v[j]
            v[j + 1] = x
        }
        median = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        op = substr(goals[name], 1, 2); bound = substr(goals[name], 3) + 0
        met = (op == "<=") ? (median <= bound) : (median >= bound)
        share = median != 0 ? (v[n] - v[1]) / (median < 0 ? -median : median) * 100 : 0
        spread = sprintf("%s-%s (%.0f%%)", number(v[1]), number(v[n]), share)
        printf "%-36s %-14s %12s  %-28s %4d  %s\n", name, op " " bound (units[name] != "" ? " " units[name] : ""),
               number(median), spread, n, met ? "met" : "MISSED"
    }
}' "$goals"
