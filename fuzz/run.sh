#!/usr/bin/env bash
# Builds the fuzz targets when needed and runs one of them for a while.
#
#   fuzz/run.sh TARGET SECONDS        e.g. fuzz/run.sh fuzz_picture 60
#
# TARGET is fuzz_file_reader, fuzz_answer, fuzz_key_decoder, fuzz_picture,
# fuzz_whole_run or fuzz_case_readers (the "fuzz_" may be left off). The seeds in
# fuzz/corpus/TARGET are read, never written: what the fuzzer finds goes to
# BUILD_DIR/corpus/TARGET, crashes to BUILD_DIR/artifacts/TARGET. With
# JOBS=n above 1 the run uses n worker processes (-fork). Exit status 0 when
# nothing was found. Environment: BUILD_DIR (default build-fuzz), CXX
# (default clang++-14), FUZZ_ARGS (extra libFuzzer flags).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [[ $# -ne 2 ]]; then
    echo "usage: fuzz/run.sh TARGET SECONDS" >&2
    exit 2
fi
target=$1
[[ $target == fuzz_* ]] || target=fuzz_$target
seconds=$2
build=${BUILD_DIR:-build-fuzz}
[[ $build == /* ]] || build=$root/$build
jobs=${JOBS:-1}

if [[ ! -d $root/fuzz/corpus/$target ]]; then
    echo "run.sh: no such target: $target" >&2
    exit 2
fi

if [[ ! -f $build/CMakeCache.txt ]]; then
    CXX=${CXX:-clang++-14} cmake -S "$root" -B "$build" -DTALVEN_FUZZ=ON -DBUILD_TESTING=OFF \
        -DTALVEN_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target "$target" -j "${BUILD_JOBS:-4}" >/dev/null

corpus=$build/corpus/$target
artifacts=$build/artifacts/$target
mkdir -p "$corpus" "$artifacts"
log=$build/$target.log

# Absolute paths throughout: the whole-run target works in a directory of
# its own. A run that takes more than 30 s for one input is a hang.
flags=(-max_total_time="$seconds" -timeout=30 -artifact_prefix="$artifacts/" -print_final_stats=1)
# Long key streams only repeat what short ones show, and cost quadratic time.
if [[ $target == fuzz_key_decoder ]]; then
    flags+=(-max_len=512)
fi
if [[ $jobs -gt 1 ]]; then
    flags+=(-fork="$jobs" -ignore_crashes=0)
fi
# shellcheck disable=SC2086
set +e
"$build/$target" "${flags[@]}" ${FUZZ_ARGS:-} "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1
status=$?
set -e

# Total executions: the final statistics of a single process, or the last
# progress line of the fork supervisor.
runs=$(grep -oE '^stat::number_of_executed_units: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+$' || true)
if [[ -z $runs || $jobs -gt 1 ]]; then
    runs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#' || true)
fi
echo "$target: ${runs:-0} executions in ${seconds}s (log: $log)"
if [[ $status -ne 0 ]] || ls "$artifacts" | grep -qE '^(crash|leak|timeout|oom)-'; then
    echo "$target: FINDING, see $log and $artifacts" >&2
    grep -E 'ERROR|check failed|SUMMARY|runtime error' "$log" | head -20 >&2 || true
    exit 1
fi
