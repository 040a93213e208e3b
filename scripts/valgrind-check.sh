#!/usr/bin/env bash
# Runs the example from a file of answers under valgrind memcheck and fails
# on any memory error or leak. Builds TALVEN first (in $BUILD_DIR, default
# build) unless TALVEN is set to the path of a built program.
#
#   scripts/valgrind-check.sh            # build and check
#   TALVEN=/path/to/talven scripts/valgrind-check.sh
#
# Still-reachable blocks (memory held until the end, such as the run-wide
# records) are reported and, with STRICT_REACHABLE=1, also fail the check.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if ! command -v valgrind > /dev/null; then
    echo "valgrind-check: valgrind is not installed (apt-get install valgrind)" >&2
    exit 2
fi

if [ -z "${TALVEN:-}" ]; then
    BUILD_DIR=${BUILD_DIR:-build}
    cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
    cmake --build "$BUILD_DIR" -j"$(nproc)" --target talven > /dev/null
    TALVEN="$root/$BUILD_DIR/talven"
fi
TALVEN=$(cd "$(dirname "$TALVEN")" && pwd)/$(basename "$TALVEN")

work=$(mktemp -d /tmp/talven-valgrind-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp examples/example.dat "$work/"
cd "$work"

# Any error, or a definite, indirect or possible leak, gives status 99.
status=0
printf '\nexample.dat\nres.txt\nn\n4\n2\n' |
    valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
        --show-leak-kinds=all --errors-for-leak-kinds=definite,indirect,possible \
        --track-origins=yes --log-file=valgrind.log "$TALVEN" > screens.txt 2> stderr.txt ||
    status=$?

summary() { grep -E "$1" valgrind.log | sed 's/^==[0-9]*== *//' | head -1; }
echo "valgrind-check: $(summary 'ERROR SUMMARY')"
echo "valgrind-check: $(summary 'total heap usage')"
if grep -q "All heap blocks were freed" valgrind.log; then
    echo "valgrind-check: all heap blocks were freed (nothing lost, nothing still reachable)"
else
    for kind in "definitely lost" "indirectly lost" "possibly lost" "still reachable"; do
        echo "valgrind-check: $(summary "$kind:")"
    done
fi

fail() {
    echo "valgrind-check: FAILED: $1" >&2
    cat valgrind.log >&2
    exit 1
}

[ "$status" -eq 0 ] || fail "the run ended with status $status"
[ -s stderr.txt ] && fail "the run wrote to standard error: $(cat stderr.txt)"
grep -q "4.  Classification Probabilities" res.txt || fail "the report is not complete"
[ "$(wc -c < talven.log)" -eq 82 ] || fail "talven.log does not hold one whole line"
for kind in "definitely lost" "indirectly lost" "possibly lost"; do
    if grep -E "$kind: [1-9]" valgrind.log > /dev/null; then
        fail "$kind memory"
    fi
done
if [ "${STRICT_REACHABLE:-0}" = 1 ] && grep -E "still reachable: [1-9]" valgrind.log > /dev/null; then
    fail "still reachable memory"
fi
echo "valgrind-check: OK"
