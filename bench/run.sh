#!/usr/bin/env bash
# Builds the bench preset and runs every benchmark binary, printing its figures; the ratios
# (RATIO/FIGURE lines and "summary:" blocks) are gathered again at the end. Benchmarks are
# measurements, never pass/fail tests. Extra arguments go to every benchmark binary.
# core_logger prints Logger.Log's ratio to the engine log alone with one thread and with
# threads (the goal's baseline, with the goal's verdict), flat out and paced at 100k/s.
# bench/client_memory.sh then reports the client's peak resident memory through the sample game,
# and bench/dev_workflow.sh the developer's edit-to-screen and live-reload times.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${QOV_JOBS:-8}"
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
summary=""
for exe in build/bench/bench/*; do
    [ -f "$exe" ] && [ -x "$exe" ] || continue
    printf '\n==== %s ====\n' "$(basename "$exe")"
    output="$("$exe" "$@" 2>&1)"
    printf '%s\n' "$output"
    summary+="$(printf '%s\n' "$output" | awk '/^summary:/{f=1} /^$/{f=0} f || /^(RATIO|FIGURE)/{print}')"$'\n'
done
# Peak resident memory of the client through the sample game (a process is the unit there).
printf '\n==== client_memory ====\n'
memory_status=0
memory="$(bench/client_memory.sh build/bench/tools/client/qov_client 2>&1)" || memory_status=$?
printf '%s\n' "$memory"
summary+="$(printf '%s\n' "$memory" | grep '^FIGURE' || true)"$'\n'
if [ "$memory_status" -ne 0 ]; then summary+="client_memory failed (exit $memory_status)"$'\n'; fi
# The developer's loop: edit to first screen with and without --dev, and a live reload.
printf '\n==== dev_workflow ====\n'
workflow_status=0
workflow="$(bench/dev_workflow.sh build/bench/tools/client/qov_client build/bench/tools/hotfix_builder/hotfix_builder 2>&1)" ||
    workflow_status=$?
printf '%s\n' "$workflow"
summary+="$(printf '%s\n' "$workflow" | grep -E '^(FIGURE|RATIO)' || true)"$'\n'
if [ "$workflow_status" -ne 0 ]; then summary+="dev_workflow failed (exit $workflow_status)"$'\n'; fi
printf '\n==== summary ====\n%s' "$summary"
