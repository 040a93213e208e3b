#!/usr/bin/env bash
# Builds TALVEN and runs every test (unit and end-to-end). Environment:
# BUILD_DIR (default build), CMAKE_ARGS (extra configure arguments), JOBS
# (parallel build and test jobs, default the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR" -j"$JOBS"
ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error -j"$JOBS"
