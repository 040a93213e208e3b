#!/usr/bin/env bash
# Builds TALVEN and starts it on the bundled example, in build/example-run
# (a copy of examples/), so the results file and talven.log land there and
# not in the source tree. First installs the Debian packages of the build
# that are missing (scripts/install-packages.sh build; TALVEN_NO_INSTALL=1
# installs nothing).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh build
scripts/configure.sh build
cmake --build build -j"$(nproc)" --target talven
mkdir -p build/example-run
cp examples/example.dat examples/example.con build/example-run/
echo "At the questions type: example.dat, results.txt, n, 4, 2"
echo "(results.txt and talven.log are written to build/example-run)"
cd build/example-run
exec ../talven
