#!/usr/bin/env bash
# The whole test suite once more, the window's tests included, built with AddressSanitizer and
# UndefinedBehaviorSanitizer: a memory fault or any undefined behaviour fails the test that hits it.
# Then the document parser fed in pieces of random sizes runs under libFuzzer for a short time.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize -j2

# A crash, a sanitizer report or a piecewise read that differs from the whole text fails the run.
cmake --preset fuzz
cmake --build --preset fuzz --target fuzz_orgpieces
found=$(mktemp -d)
trap 'rm -rf "$found"' EXIT
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=0 \
  build-fuzz/fuzz/fuzz_orgpieces -max_total_time="${TAVELO_FUZZ_SECONDS:-60}" -max_len=16384 \
  -rss_limit_mb=4096 -print_final_stats=1 "$found" fuzz/corpus/orgpieces
