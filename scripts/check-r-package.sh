#!/usr/bin/env bash
# R CMD check --no-manual of the R package's source tarball (made by
# scripts/build-r-package.sh), its tests included; fails on an error, a
# warning or a note. CI runs it; scripts/run-tests.sh installs the package
# and runs its tests without the rest of the check.
#
#   scripts/check-r-package.sh [OUT_DIR]     (default build/r-package)
#
# Environment: JOBS (parallel compile jobs, default the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/r-package}
tarball=$(scripts/build-r-package.sh "$out" | tail -n 1)
out=$(cd "$out" && pwd)

# No package index is reachable from here: an empty one of our own stands
# in for it in the check of the dependencies.
mkdir -p "$out/no-repository/src/contrib"
: > "$out/no-repository/src/contrib/PACKAGES"
echo "options(repos = c(LOCAL = 'file://$out/no-repository'))" > "$out/check-profile.R"
# The check proves the package builds, installs and passes its tests from
# the tarball; the figures were compared with the program's at full
# optimisation by run-tests.sh. Unoptimised, without debug information, its
# compile takes a third of the time.
printf 'CXX20FLAGS = -O0 -g0\nCXXFLAGS = -O0 -g0\n' > "$out/check-makevars"

cd "$out"
rm -rf talven.Rcheck
# The library keeps its symbols, which the check of the compiled code reads,
# without the debug information that would make the installed size a note.
if ! _R_SHLIB_STRIP_=true R_STRIP_SHARED_LIB="strip --strip-debug" \
    R_PROFILE_USER="$out/check-profile.R" R_MAKEVARS_USER="$out/check-makevars" MAKEFLAGS="-j${JOBS:-$(nproc)}" \
    R CMD check --no-manual "$tarball" > check.log 2>&1; then
    cat check.log >&2
    echo "check-r-package: R CMD check failed (the log is above and in $out/check.log)" >&2
    exit 1
fi
if ! grep -q '^Status: OK' check.log; then
    cat check.log >&2
    echo "check-r-package: R CMD check found a note or a warning (above)" >&2
    exit 1
fi
echo "check-r-package: R CMD check --no-manual: Status: OK"
