#!/usr/bin/env bash
# Installs the Debian packages TALVEN needs to build and test (as root).
set -euo pipefail
PACKAGES="g++ cmake make libcli11-dev nlohmann-json3-dev groff-base googletest libgtest-dev libgmock-dev libbenchmark-dev tmux valgrind clang-14 libclang-rt-14-dev clang-format"
missing=""
for p in $PACKAGES; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
if [ -n "$missing" ]; then
  apt-get update -qq && apt-get install -y -qq $missing
fi
