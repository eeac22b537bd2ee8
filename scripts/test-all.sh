#!/usr/bin/env bash
# Every test: the normal build, an ASan+UBSan build (clang, with libFuzzer coverage) of the
# unit tests and the fuzz targets, short libFuzzer runs, and a TSan build of the tests that
# cross threads. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs="${QOV_JOBS:-$(nproc)}"
test_jobs=$(( jobs < 4 ? 4 : jobs ))
export QOV_TEST_ARTIFACTS="${QOV_TEST_ARTIFACTS:-$PWD/test-artifacts}"
mkdir -p "$QOV_TEST_ARTIFACTS"

step() { printf '\n==== %s ====\n' "$*"; }

step "clang-tidy over src/ (files changed since scripts/tidy-base; scripts/tidy.sh --all for every file)"
scripts/tidy.sh

step "release build"
scripts/build.sh release
step "release tests"
ctest --test-dir build/release --output-on-failure -j "$test_jobs" --timeout 300

step "ASan+UBSan build (tests and fuzz targets)"
scripts/build.sh asan qov_all_tests qov_all_fuzzers
step "ASan+UBSan tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    ctest --test-dir build/asan --output-on-failure -j "$test_jobs" -L "^(unit|threads)$" --timeout 600

step "fuzz runs"
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    ctest --test-dir build/asan --output-on-failure -j "$test_jobs" -L "^fuzz$"

step "TSan build (tests that cross threads)"
scripts/build.sh tsan qov_all_tests
step "TSan tests"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build/tsan --output-on-failure -j "$test_jobs" -L "^threads$" --timeout 600

step "all test stages passed"
