#!/usr/bin/env python3
"""Whether every failed test of the last CTest run failed only because the leak checker itself
crashed after the test's own work was done.

LeakSanitizer's stop-the-world tracer (clang 14) now and then dies with "Tracer caught signal"
at a process's exit; the test then fails although nothing of ours went wrong. test-all.sh runs
such tests once more, and only such tests: any other failure fails the stage as it is.

  leak-checker-crashes.py BUILD_DIR   exit 0 when there are failed tests and each of them shows
                                      only that crash (their names on stdout), 1 otherwise
"""
import pathlib
import re
import sys

TRACER_CRASH = "Tracer caught signal"
CHECKER_FATAL = "LeakSanitizer has encountered a fatal error"
# Reports of a real fault: any of these in a failed test's output rules the rerun out.
REAL_FAULTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer: detected memory leaks", "runtime error:",
               "[  FAILED  ]", "CMake Error", "FATAL_ERROR")


def failed_outputs(log_text):
    """The output of each failed test in a LastTest.log, by name."""
    blocks = re.split(r"^\d+/\d+ Testing: ", log_text, flags=re.MULTILINE)[1:]
    failed = {}
    for block in blocks:
        name = block.split("\n", 1)[0].strip()
        if "\nTest Failed." in block:
            failed[name] = block
    return failed


def only_checker_crash(output):
    if TRACER_CRASH not in output or CHECKER_FATAL not in output:
        return False
    # The crash message itself comes wrapped by CMake's own error for script-driven tests, so the
    # CMake error is acceptable only when it reports the abort that the crash caused.
    for marker in REAL_FAULTS:
        if marker in output and not (marker in ("CMake Error", "FATAL_ERROR") and "Subprocess aborted" in output):
            return False
    return True


def main():
    if len(sys.argv) != 2:
        print("usage: leak-checker-crashes.py BUILD_DIR", file=sys.stderr)
        return 2
    log = pathlib.Path(sys.argv[1]) / "Testing" / "Temporary" / "LastTest.log"
    if not log.is_file():
        return 1
    failed = failed_outputs(log.read_text(errors="replace"))
    if not failed or not all(only_checker_crash(out) for out in failed.values()):
        return 1
    for name in failed:
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
