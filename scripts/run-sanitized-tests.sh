#!/usr/bin/env bash
# The core, host, command-line and MCP tests once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer, so undefined behaviour fails CI. The window's tests are left out to
# keep CI within its time on a two-core machine; `ctest --preset sanitize` after
# `cmake --preset sanitize && cmake --build --preset sanitize` runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset sanitize -D TAVELO_BUILD_GUI=OFF
cmake --build --preset sanitize
ctest --preset sanitize -j2 -R '^(core|host|cli|mcp)/'
