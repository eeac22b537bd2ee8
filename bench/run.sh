#!/usr/bin/env bash
# Builds the bench preset and runs every benchmark binary; each prints its figures and the
# RATIO lines of its comparisons. A summary of all RATIO/FIGURE lines follows at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${QOV_JOBS:-8}"
cmake --preset bench >/dev/null
cmake --build build/bench -j "$jobs"
summary=()
for exe in build/bench/bench/*; do
    [ -f "$exe" ] && [ -x "$exe" ] || continue
    printf '\n==== %s ====\n' "$(basename "$exe")"
    output="$("$exe" 2>&1)"
    printf '%s\n' "$output"
    while IFS= read -r line; do summary+=("$line"); done < <(printf '%s\n' "$output" | grep -E '^(RATIO|FIGURE)' || true)
done
printf '\n==== summary ====\n'
printf '%s\n' "${summary[@]}"
