#!/usr/bin/env bash
# Builds the bench preset and runs every benchmark binary. Binaries that print a "summary:"
# block (ns per item and ratios) show only that block; others show their whole report.
# Benchmarks are measurements, never pass/fail tests. Extra arguments go to every binary.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${QOV_JOBS:-8}"
cmake --preset bench >/dev/null
cmake --build build/bench -j "$jobs"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
for bin in build/bench/bench/*; do
    [ -x "$bin" ] && [ -f "$bin" ] || continue
    printf '\n==== %s ====\n' "$(basename "$bin")"
    "$bin" --benchmark_min_time=0.2 "$@" >"$out" 2>/dev/null
    if grep -q '^summary:' "$out"; then
        sed -n '/^summary:/,$p' "$out"
    else
        cat "$out"
    fi
done
