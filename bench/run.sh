#!/usr/bin/env bash
# Builds the bench preset and runs every benchmark, printing each figure beside its baseline.
# Usage: bench/run.sh [filter]   (filter: a substring of the benchmark executables to run)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${QOV_JOBS:-8}"
cmake --preset bench >/dev/null
cmake --build build/bench -j "$jobs" >/dev/null
out="build/bench/results"
mkdir -p "$out"

# run_bench <executable> <baseline benchmark name>: runs it and prints every result as a ratio
# of the baseline's throughput (bytes or items per second, whichever it reports).
run_bench() {
    local exe="build/bench/bench/$1" baseline="$2"
    [ -x "$exe" ] || { echo "skipping $1 (not built)"; return; }
    if [ -n "${FILTER:-}" ] && [[ "$1" != *"$FILTER"* ]]; then return; fi
    "$exe" --benchmark_format=json --benchmark_out="$out/$1.json" --benchmark_out_format=json >/dev/null
    python3 - "$out/$1.json" "$baseline" "$1" <<'PY'
import json, sys
path, baseline, name = sys.argv[1:4]
runs = [b for b in json.load(open(path))["benchmarks"] if b.get("run_type", "iteration") == "iteration"]
def rate(b):
    if "bytes_per_second" in b: return b["bytes_per_second"] / 1e6, "MB/s"
    if "items_per_second" in b: return b["items_per_second"], "items/s"
    return 1e9 / b["real_time"], "runs/s"
base = next((rate(b)[0] for b in runs if b["name"] == baseline), None)
print(f"== {name} (ratios against {baseline})")
for b in runs:
    value, unit = rate(b)
    ratio = f"{value / base:6.3f}" if base else "   n/a"
    print(f"  {b['name']:<32} {value:14.1f} {unit:<8} ratio {ratio}")
PY
}

FILTER="${1:-}"
run_bench text_filter BM_ClassifyOnly
run_bench text_language BM_ToLanguageNoArguments
