#!/usr/bin/env bash
# Builds the bench preset and runs every benchmark binary, printing each one's summary
# (ns per item and ratios). Benchmarks are measurements, never pass/fail tests.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${QOV_JOBS:-8}"
cmake --preset bench >/dev/null
cmake --build build/bench -j "$jobs"
for bin in build/bench/bench/*; do
    [ -x "$bin" ] && [ -f "$bin" ] || continue
    name="$(basename "$bin")"
    printf '\n==== %s ====\n' "$name"
    "$bin" --benchmark_min_time=0.2 "$@" | sed -n '/^summary:/,$p'
done
