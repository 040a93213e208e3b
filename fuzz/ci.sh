#!/usr/bin/env bash
# Builds every fuzz target and runs each for FUZZ_SECONDS (default 20) on
# its seeds; fails on the first finding. Uses its own build directory so a
# long local run's corpus is not disturbed.
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=${BUILD_DIR:-build-fuzz-ci}
seconds=${FUZZ_SECONDS:-20}
status=0
for target in fuzz_file_reader fuzz_answer fuzz_key_decoder fuzz_picture fuzz_whole_run \
    fuzz_case_readers; do
    fuzz/run.sh "$target" "$seconds" || status=1
done
exit $status
