#!/usr/bin/env bash
# Builds TALVEN and starts it on the bundled example, in build/example-run
# (a copy of examples/), so the results file and talven.log land there and
# not in the source tree. First installs the Debian packages of the build
# that are missing (scripts/install-packages.sh build; TALVEN_NO_INSTALL=1
# installs nothing). The answers to type are shown before the program's
# screen covers them, and at a terminal it waits for Enter; after the run it
# says where the program is (TALVEN_INSTALL=1 copies it to ~/.local/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh build
echo "run-example: configuring and building build/talven"
scripts/configure.sh build
cmake --build build -j"$(nproc)" --target talven
mkdir -p build/example-run
cp examples/example.dat examples/example.con build/example-run/
echo
echo "At the questions type: example.dat, results.txt, n, 4, 2"
echo "(results.txt and talven.log are written to build/example-run)"
if [ -t 0 ] && [ -t 1 ]; then
    read -r -p "Press Enter to start TALVEN " _
fi
status=0
(cd build/example-run && ../talven) || status=$?
echo
scripts/program-location.sh build
exit $status
