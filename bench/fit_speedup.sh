#!/usr/bin/env bash
# End to end, on one thread: the analysis a user runs, `talven fit
# twelve_items.dat -c 1-5 --bootstrap B` with the default starts, beside the
# same analysis as commit ae15175 ran it (`-c 1-5 --starts 10 --bootstrap B
# --threads 1`, the classic EM fits) built from this repository; the ratio
# of their wall times, and per number of classes the EM passes of the model
# reported then, and now the usual start's EM passes and the evaluations of
# the model reported. Then the default analysis on 1, 2, 4, 8 and all the
# processors, with its speed-up, and whether the outputs are the same byte
# for byte. The threads share the machine with whatever else runs on it:
# read the figures beside the load average.
#
#   bench/fit_speedup.sh [--build-baseline] [TALVEN [BASELINE [B]]]
#
# TALVEN defaults to build/talven, B to 1000. BASELINE defaults to
# /work/baseline/build/talven when that exists; --build-baseline (or a
# missing BASELINE) builds ae15175 in a worktree of this repository at
# $BASELINE_SRC (default ../baseline-src) and takes its talven.
set -euo pipefail
cd "$(dirname "$0")/.."
build_baseline=0
if [ "${1:-}" = --build-baseline ]; then
    build_baseline=1
    shift
fi
talven=$(realpath "${1:-build/talven}")
baseline=${2:-/work/baseline/build/talven}
replicates=${3:-1000}
baseline_commit=ae15175

if [ "$build_baseline" = 1 ] || [ ! -x "$baseline" ]; then
    source_dir=$(realpath -m "${BASELINE_SRC:-../baseline-src}")
    if [ ! -d "$source_dir" ]; then
        git worktree add --detach "$source_dir" "$baseline_commit"
    fi
    cmake -S "$source_dir" -B "$source_dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBUILD_TESTING=OFF -DTALVEN_BENCHMARKS=OFF > "$source_dir/configure.log"
    cmake --build "$source_dir/build" -j4 --target talven > "$source_dir/build.log"
    baseline=$source_dir/build/talven
fi
baseline=$(realpath "$baseline")
# The build it times, from the CMake cache beside the binary.
build_type() {
    sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$(dirname "$1")/CMakeCache.txt" 2>/dev/null || true
}
echo "talven: $(build_type "$talven"), baseline: $(build_type "$baseline") build"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp examples/twelve_items.dat "$scratch/"
cd "$scratch"

# Seconds of wall time of a command, its standard output to a file.
seconds_of() {
    local out=$1
    shift
    local start end
    start=$(date +%s.%N)
    "$@" > "$out"
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

echo "talven fit twelve_items.dat -c 1-5 --bootstrap $replicates, one thread"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
after=$(seconds_of now.json "$talven" fit twelve_items.dat -c 1-5 --bootstrap "$replicates" \
    --threads 1 -f json)
before=$(seconds_of then.json "$baseline" fit twelve_items.dat -c 1-5 --starts 10 \
    --bootstrap "$replicates" --threads 1 -f json)
printf '%-44s %10s s\n' "now (default starts)" "$after" \
    "$baseline_commit (--starts 10)" "$before"
printf 'ratio: %.1f times faster\n' "$(awk -v a="$before" -v b="$after" 'BEGIN { print a / b }')"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# The per-model figures of both answers (ae15175 wrote an object for one
# file, now an array of one).
python3 - then.json now.json <<'EOF'
import json, sys
def models(path):
    answer = json.load(open(path))
    return (answer[0] if isinstance(answer, list) else answer)["models"]
then, now = models(sys.argv[1]), models(sys.argv[2])
print("%2s  %12s  %12s  %11s  %16s  %16s  %8s  %8s" % (
    "C", "EM passes", "EM passes", "evaluations", "log L", "log L", "BLRT p", "BLRT p"))
print("%2s  %12s  %12s  %11s  %16s  %16s  %8s  %8s" % (
    "", "then", "now", "now", "then", "now", "then", "now"))
def p(model):
    value = (model.get("bootstrap") or {}).get("blrt_p")
    return "" if value is None else "%.4f" % value
for a, b in zip(then, now):
    print("%2d  %12s  %12s  %11s  %16.10f  %16.10f  %8s  %8s" % (
        b["classes"], a["iterations"], b["em_passes"], b["evaluations"],
        a["log_likelihood"], b["log_likelihood"], p(a), p(b)))
EOF

echo
echo "talven fit twelve_items.dat -c 1-5 --bootstrap $replicates on T threads"
cores=$(nproc)
printf '%8s %10s %9s %11s  %s\n' threads seconds speed-up "per thread" "load average"
for threads in $(printf '%s\n' 1 2 4 8 "$cores" | awk -v n="$cores" '$1 <= n' | sort -nu); do
    seconds=$(seconds_of "out-$threads.json" "$talven" fit twelve_items.dat -c 1-5 \
        --bootstrap "$replicates" --threads "$threads" -f json)
    [ "$threads" = 1 ] && one=$seconds
    printf '%8s %10.2f %9.2f %11.2f  %s\n' "$threads" "$seconds" \
        "$(awk -v a="$one" -v b="$seconds" 'BEGIN { print a / b }')" \
        "$(awk -v a="$one" -v b="$seconds" -v t="$threads" 'BEGIN { print a / b / t }')" \
        "$(cut -d' ' -f1-3 /proc/loadavg)"
    cmp -s out-1.json "out-$threads.json" || echo "threads $threads: the output differs" >&2
done
