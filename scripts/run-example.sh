#!/usr/bin/env bash
# Builds TALVEN and starts it in examples/, where the bundled example lives.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target talven
echo "At the questions type: example.dat, results.txt, n, 4, 2"
cd examples
exec ../build/talven
