#!/usr/bin/env bash
# Every test: the normal build, an ASan+UBSan build of the unit tests, a TSan build of the
# tests that cross threads, and short libFuzzer runs. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs="${QOV_JOBS:-$(nproc)}"
test_jobs=$(( jobs < 4 ? 4 : jobs ))
export QOV_TEST_ARTIFACTS="${QOV_TEST_ARTIFACTS:-$PWD/test-artifacts}"
mkdir -p "$QOV_TEST_ARTIFACTS"

step() { printf '\n==== %s ====\n' "$*"; }

step "release build"
scripts/build.sh release
step "release tests"
ctest --test-dir build/release --output-on-failure -j "$test_jobs" --timeout 300

step "ASan+UBSan build"
scripts/build.sh asan
step "ASan+UBSan tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j "$test_jobs" -L "^(unit|threads)$" --timeout 600

step "TSan build (tests that cross threads)"
scripts/build.sh tsan
step "TSan tests"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build/tsan --output-on-failure -j "$test_jobs" -L "^threads$" --timeout 600

if [ -d fuzz ] && [ -f fuzz/CMakeLists.txt ]; then
    step "fuzz build"
    scripts/build.sh fuzz
    step "fuzz runs"
    ctest --test-dir build/fuzz --output-on-failure -j "$test_jobs" -L fuzz
fi
step "all test stages passed"
