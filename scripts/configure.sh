#!/usr/bin/env bash
# Configures a build directory with CMake (Release, -O3, unless the
# arguments say otherwise: -DCMAKE_BUILD_TYPE=RelWithDebInfo gives a build to
# debug) and keeps its output in BUILD_DIR/configure.log: all of it is shown
# when configuring fails or CMake warns, nothing when all went well.
#
#   scripts/configure.sh BUILD_DIR [cmake arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
mkdir -p "$build"
log=$build/configure.log
if ! cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release "$@" > "$log" 2>&1; then
    cat "$log" >&2
    echo "configure: cmake failed (its output is above and in $log)" >&2
    exit 1
fi
if grep -q '^CMake Warning' "$log"; then
    cat "$log" >&2
fi
