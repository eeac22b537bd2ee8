#!/usr/bin/env bash
# Builds the bench preset and runs every benchmark binary, printing its figures; the ratios
# (RATIO/FIGURE lines and "summary:" blocks) are gathered again at the end. Benchmarks are
# measurements, never pass/fail tests. Extra arguments go to every benchmark binary.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${QOV_JOBS:-8}"
cmake --preset bench >/dev/null
cmake --build build/bench -j "$jobs"
summary=""
for exe in build/bench/bench/*; do
    [ -f "$exe" ] && [ -x "$exe" ] || continue
    printf '\n==== %s ====\n' "$(basename "$exe")"
    output="$("$exe" "$@" 2>&1)"
    printf '%s\n' "$output"
    summary+="$(printf '%s\n' "$output" | awk '/^summary:/{f=1} /^$/{f=0} f || /^(RATIO|FIGURE)/{print}')"$'\n'
done
printf '\n==== summary ====\n%s' "$summary"
