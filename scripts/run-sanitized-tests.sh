#!/usr/bin/env bash
# The whole test suite once more, the window's tests included, built with AddressSanitizer and
# UndefinedBehaviorSanitizer: a memory fault or any undefined behaviour fails the test that hits it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize -j2
