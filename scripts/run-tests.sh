#!/usr/bin/env bash
# Builds TALVEN and runs every test (unit and end-to-end), after installing
# the Debian packages of the build and the tests that are missing
# (scripts/install-packages.sh). Environment: BUILD_DIR (default build),
# CMAKE_ARGS (extra configure arguments), JOBS (parallel build and test jobs,
# default the number of processors), TALVEN_NO_INSTALL=1 (install nothing),
# TALVEN_NO_BINDINGS=1 (leave out the R and Python tests).
#
# Without GoogleTest (not installed, or -DBUILD_TESTING=OFF) there are no
# tests to run: the script says why in one line and exits with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}

groups=(build test)
for binding in r python; do
    if [ -d "$binding" ]; then
        groups+=("$binding")
    fi
done
scripts/install-packages.sh "${groups[@]}"

# shellcheck disable=SC2086 # CMAKE_ARGS is a list of arguments
scripts/configure.sh "$BUILD_DIR" ${CMAKE_ARGS:-}
if grep -q '^BUILD_TESTING:BOOL=OFF' "$BUILD_DIR/CMakeCache.txt"; then
    echo "run-tests: no tests to run: BUILD_TESTING is OFF in $BUILD_DIR (-DBUILD_TESTING=ON builds them)" >&2
    exit 1
fi
if ctest --test-dir "$BUILD_DIR" -N | grep -q '^Total Tests: 0$'; then
    echo "run-tests: no tests to run: GoogleTest was not found (Debian googletest, libgtest-dev, libgmock-dev)" >&2
    exit 1
fi

cmake --build "$BUILD_DIR" -j"$JOBS"
ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error -j"$JOBS"

# The R package's and the Python module's own tests, once r/ and python/
# exist: each is installed into the build directory from the repository's
# sources and tested there, so that nothing outside the build is touched.
# TALVEN_NO_BINDINGS=1 leaves them out (a second build of the same sources,
# such as CI's sanitized one, would only repeat them).
if [ "${TALVEN_NO_BINDINGS:-0}" = 1 ]; then
    exit 0
fi
if [ -d r ]; then
    mkdir -p "$BUILD_DIR/r-library"
    # Compiled afresh (an object of an earlier install in r/ knows nothing
    # of a changed header) and r/ left clean; the compiler's lines go to a
    # log.
    echo "run-tests: installing the R package into $BUILD_DIR/r-library"
    (cd r && ./cleanup)
    if ! MAKEFLAGS="-j$JOBS" R CMD INSTALL --clean --library="$BUILD_DIR/r-library" r \
        > "$BUILD_DIR/r-install.log" 2>&1; then
        cat "$BUILD_DIR/r-install.log" >&2
        echo "run-tests: R CMD INSTALL r failed (its output is above and in $BUILD_DIR/r-install.log)" >&2
        exit 1
    fi
    # The tests run on the package installed (not on one compiled anew from
    # r/) and compare talven_fit with the program just built.
    TALVEN_PROGRAM="$(pwd)/$BUILD_DIR/talven" R_LIBS="$(pwd)/$BUILD_DIR/r-library" \
        Rscript -e 'testthat::test_local("r", load_package = "installed", reporter = "check",
                                         stop_on_failure = TRUE)'
fi
if [ -d python ]; then
    # Debian's python3, which has the Debian packages of the python group.
    # The tests compare the module's results with the program's JSON.
    CMAKE_BUILD_PARALLEL_LEVEL="$JOBS" /usr/bin/python3 -m pip install --no-build-isolation \
        --no-deps --upgrade --target "$BUILD_DIR/python-library" ./python
    PYTHONPATH="$(pwd)/$BUILD_DIR/python-library" TALVEN_BINARY="$(pwd)/$BUILD_DIR/talven" \
        /usr/bin/python3 -m pytest python
fi
# The same inputs through talven fit, the R package and the Python module:
# the same figures to the bit, or the same refusal (a front end not
# installed above is left out, with a line that says so).
/usr/bin/python3 tests/frontends/same_answers.py "$BUILD_DIR/talven" "$BUILD_DIR/r-library" \
    "$BUILD_DIR/python-library"
