#!/usr/bin/env bash
# Builds TALVEN and runs every test (unit and end-to-end), after installing
# the Debian packages of the build and the tests that are missing
# (scripts/install-packages.sh). Environment: BUILD_DIR (default build),
# CMAKE_ARGS (extra configure arguments), JOBS (parallel build and test jobs,
# default the number of processors), TALVEN_NO_INSTALL=1 (install nothing),
# TALVEN_NO_BINDINGS=1 (leave out the R and Python tests and the page's).
#
# Without GoogleTest (not installed, or -DBUILD_TESTING=OFF) there are no
# tests to run: the script says why in one line and exits with status 1.
# Each step is announced before it starts; the end is one line per suite
# (C++, R, Python, the page) with its counts, and where the program is
# (TALVEN_INSTALL=1 copies it to ~/.local/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}

say() { echo "run-tests: $*"; }
summary=()
status=0
# The summary and the program's place, on every way out after the build.
finish() {
    echo
    for line in "${summary[@]}"; do
        echo "$line"
    done
    scripts/program-location.sh "$BUILD_DIR"
    exit $status
}

groups=(build test)
for binding in r python web; do
    if [ -d "$binding" ]; then
        groups+=("$binding")
    fi
done
say "checking the Debian packages of: ${groups[*]}"
scripts/install-packages.sh "${groups[@]}"

say "configuring $BUILD_DIR"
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

say "building the program and its tests ($JOBS jobs)"
cmake --build "$BUILD_DIR" -j"$JOBS"
say "running the C++ tests (unit and end-to-end, ctest)"
ctest_log=$BUILD_DIR/ctest.log
ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error -j"$JOBS" 2>&1 |
    tee "$ctest_log" || status=1
# "100% tests passed, 0 tests failed out of 412"
counts=$(grep -E 'tests passed, [0-9]+ tests? failed out of' "$ctest_log" | tail -1 || true)
summary+=("C++:    ${counts:-no count: see $ctest_log}")

# The R package's and the Python module's own tests, once r/ and python/
# exist: each is installed into the build directory from the repository's
# sources and tested there, so that nothing outside the build is touched.
# TALVEN_NO_BINDINGS=1 leaves them out (a second build of the same sources,
# such as CI's sanitized one, would only repeat them), and the page's test
# in a browser with them.
if [ "${TALVEN_NO_BINDINGS:-0}" = 1 ]; then
    finish
fi
if [ -d r ]; then
    mkdir -p "$BUILD_DIR/r-library"
    # Compiled afresh (an object of an earlier install in r/ knows nothing
    # of a changed header) and r/ left clean; the compiler's lines go to a
    # log.
    say "compiling and installing the R package into $BUILD_DIR/r-library" \
        "(about 30 s; the compiler's lines go to $BUILD_DIR/r-install.log)"
    (cd r && ./cleanup)
    if ! MAKEFLAGS="-j$JOBS" R CMD INSTALL --clean --library="$BUILD_DIR/r-library" r \
        > "$BUILD_DIR/r-install.log" 2>&1; then
        cat "$BUILD_DIR/r-install.log" >&2
        echo "run-tests: R CMD INSTALL r failed (its output is above and in $BUILD_DIR/r-install.log)" >&2
        status=1
        summary+=("R:      not run: R CMD INSTALL failed")
        finish
    fi
    # The tests run on the package installed (not on one compiled anew from
    # r/) and compare talven_fit with the program just built.
    say "running the R package's tests (testthat)"
    r_log=$BUILD_DIR/r-tests.log
    TALVEN_PROGRAM="$(pwd)/$BUILD_DIR/talven" R_LIBS="$(pwd)/$BUILD_DIR/r-library" \
        Rscript -e 'testthat::test_local("r", load_package = "installed", reporter = "check",
                                         stop_on_failure = TRUE)' 2>&1 | tee "$r_log" || status=1
    # "[ FAIL 0 | WARN 0 | SKIP 1 | PASS 154 ]"
    counts=$(grep -oE '\[ FAIL [0-9]+ \| WARN [0-9]+ \| SKIP [0-9]+ \| PASS [0-9]+ \]' "$r_log" |
        tail -1 || true)
    summary+=("R:      ${counts:-no count: see $r_log}")
fi
if [ -d python ]; then
    # Debian's python3, which has the Debian packages of the python group.
    # The tests compare the module's results with the program's JSON.
    say "compiling the Python module into $BUILD_DIR/python-library (pip: \"Building wheel\"," \
        "about a minute, silent meanwhile)"
    CMAKE_BUILD_PARALLEL_LEVEL="$JOBS" /usr/bin/python3 -m pip install --no-build-isolation \
        --no-deps --upgrade --target "$BUILD_DIR/python-library" ./python || {
        status=1
        summary+=("Python: not run: pip install ./python failed")
        finish
    }
    say "running the Python module's tests (pytest)"
    python_log=$BUILD_DIR/python-tests.log
    PYTHONPATH="$(pwd)/$BUILD_DIR/python-library" TALVEN_BINARY="$(pwd)/$BUILD_DIR/talven" \
        /usr/bin/python3 -m pytest python 2>&1 | tee "$python_log" || status=1
    # "======== 52 passed, 1 skipped in 3.10s ========"
    counts=$(grep -E '^=+ .*(passed|failed|error).* in [0-9.]+s' "$python_log" | tail -1 |
        sed -E 's/^=+ //; s/ =+$//' || true)
    summary+=("Python: ${counts:-no count: see $python_log}")
fi
# The same inputs through talven fit, the R package and the Python module:
# the same figures to the bit, or the same refusal (a front end not
# installed above is left out, with a line that says so).
say "the same inputs through talven fit, R and Python"
if /usr/bin/python3 tests/frontends/same_answers.py "$BUILD_DIR/talven" "$BUILD_DIR/r-library" \
    "$BUILD_DIR/python-library"; then
    summary+=("Front ends: the same answers from talven fit, R and Python")
else
    status=1
    summary+=("Front ends: talven fit, R and Python differ (see above)")
fi
if [ -d web ]; then
    # The page of web/, compiled to WebAssembly into $BUILD_DIR/web and
    # tested in headless chromium against the program just built.
    say "building the page into $BUILD_DIR/web (emscripten) and testing it in chromium"
    web_log=$BUILD_DIR/web-tests.log
    scripts/test-web.sh "$BUILD_DIR" 2>&1 | tee "$web_log" || status=1
    # "# pass 7" and "# fail 0", node's test runner's last lines
    passed=$(grep -oE '^# pass [0-9]+' "$web_log" | tail -1 | grep -oE '[0-9]+' || true)
    failed=$(grep -oE '^# fail [0-9]+' "$web_log" | tail -1 | grep -oE '[0-9]+' || true)
    if [ -n "$passed" ]; then
        summary+=("Page:   $passed passed, $failed failed")
    else
        summary+=("Page:   no count: see $web_log")
    fi
fi
finish
