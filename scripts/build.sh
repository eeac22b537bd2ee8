#!/usr/bin/env bash
# Configures and builds one preset: scripts/build.sh <preset> [targets...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="$1"; shift
jobs="${QOV_JOBS:-$(nproc)}"
cmake --preset "$preset" >/dev/null
if [ $# -gt 0 ]; then
    cmake --build "build/$preset" -j "$jobs" --target "$@"
else
    cmake --build "build/$preset" -j "$jobs"
fi
