#!/usr/bin/env bash
# End to end: the wall time of a bootstrap of every number of classes on a
# 12-trial sample on 1, 2, 4 and 8 threads, and whether the outputs are the
# same byte for byte. Arguments: the talven binary (default build/talven), the
# number of replicates (default 1000). The threads share the machine with
# whatever else runs on it: read the speed-up beside the load average.
set -euo pipefail
cd "$(dirname "$0")/.."
talven=$(realpath "${1:-build/talven}")
replicates=${2:-1000}
# The build it times, from the CMake cache beside the binary.
build_type() {
    sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$(dirname "$1")/CMakeCache.txt" 2>/dev/null || true
}
echo "talven: $(build_type "$talven") build"
scratch=$(mktemp -d)
cp examples/twelve_items.dat "$scratch/"
cd "$scratch"
echo "talven fit twelve_items.dat -c 1-5 --starts 10 --bootstrap $replicates"
printf '%8s %10s %9s  %s\n' threads seconds speed-up "load average"
for threads in 1 2 4 8; do
    start=$(date +%s.%N)
    "$talven" fit twelve_items.dat -c 1-5 --starts 10 --bootstrap "$replicates" \
        --threads "$threads" -f json > "out-$threads.json"
    end=$(date +%s.%N)
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    [ "$threads" = 1 ] && one=$seconds
    printf '%8s %10.2f %9.2f  %s\n' "$threads" "$seconds" "$(awk -v a="$one" -v b="$seconds" 'BEGIN { print a / b }')" \
        "$(cut -d' ' -f1-3 /proc/loadavg)"
    cmp -s out-1.json "out-$threads.json" || echo "threads $threads: the output differs" >&2
done
rm -rf "$scratch"
