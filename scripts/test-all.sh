#!/usr/bin/env bash
# Every test: the normal build, an ASan+UBSan build (clang, with libFuzzer coverage) of the
# unit tests and the fuzz targets, short libFuzzer runs, and a TSan build of the tests that
# cross threads. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage's wall time, printed when it ends and as one table at the end (also after a failure).
stage="" stage_start=$SECONDS stage_table=""
end_stage() {
    if [ -n "$stage" ]; then
        local secs=$(( SECONDS - stage_start ))
        printf '==== %s: %d s ====\n' "$stage" "$secs"
        stage_table+=$(printf '%-10s %5d s' "$stage" "$secs")$'\n'
        stage=""
    fi
}
step() {
    end_stage
    stage="$1" stage_start=$SECONDS
    printf '\n==== %s ====\n' "$2"
}
print_stage_times() {
    end_stage
    printf '\nStage times (wall):\n%s%-10s %5d s\n' "$stage_table" "total" "$SECONDS"
}
trap print_stage_times EXIT

step setup "set-up (packages, sample keys, npm modules)"
scripts/setup.sh
jobs="${QOV_JOBS:-$(nproc)}"
test_jobs=$(( jobs < 4 ? 4 : jobs ))
export QOV_TEST_ARTIFACTS="${QOV_TEST_ARTIFACTS:-$PWD/test-artifacts}"
mkdir -p "$QOV_TEST_ARTIFACTS"
# The off-screen renderer's GL driver keeps no shader cache in the home folder during tests.
export MESA_SHADER_CACHE_DISABLE=true

step tidy "clang-tidy over src/ (files changed since scripts/tidy-base; scripts/tidy.sh --all for every file)"
scripts/tidy.sh

step rel-build "release build"
scripts/build.sh release
step rel-tests "release tests"
ctest --test-dir build/release --output-on-failure -j "$test_jobs" --timeout 300

step asan-build "ASan+UBSan build (tests and fuzz targets)"
scripts/build.sh asan qov_all_tests qov_all_fuzzers
step asan-tests "ASan+UBSan tests"
# intercept_tls_get_addr=0: clang 14's runtime guesses the size of a dynamic TLS block from the
# bytes in front of it, and for a block of a library loaded at run time that guess can
# give a range at a small address, which the leak checker then scans and crashes on at exit
# ("Tracer caught signal 11") after the test passed. Without the interception such blocks are
# simply not leak roots, which can only add reports, never hide one.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    ctest --test-dir build/asan --output-on-failure -j "$test_jobs" -L "^(unit|threads)$" --timeout 600

step fuzz "fuzz runs"
ASAN_OPTIONS=intercept_tls_get_addr=0 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    ctest --test-dir build/asan --output-on-failure -j "$test_jobs" -L "^fuzz$"

step tsan-build "TSan build (tests that cross threads)"
scripts/build.sh tsan qov_all_tests
step tsan-tests "TSan tests"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
    ctest --test-dir build/tsan --output-on-failure -j "$test_jobs" -L "^threads$" --timeout 600

end_stage
printf '\n==== all test stages passed ====\n'
