#!/usr/bin/env bash
# The rater-specific model end to end: `talven fit --model both -c 1-4
# --bootstrap B` on a simulated ratings file of 5 raters and CASES cases
# (bench/simulate_ratings.py; complete, then with 10 % of the ratings
# missing), on 1 thread and on T, with the wall times and whether the two
# outputs are the same byte for byte. The threads share the machine with
# whatever else runs on it: read the figures beside the load average.
#
#   bench/rater_model.sh [TALVEN [CASES [B [T]]]]
#
# TALVEN defaults to build/talven, CASES to 4000, B to 199, T to 8.
set -euo pipefail
cd "$(dirname "$0")/.."
talven=${1:-build/talven}
cases=${2:-4000}
replicates=${3:-199}
threads=${4:-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for missing in 0 0.1; do
    python3 bench/simulate_ratings.py "$cases" "$missing" 7 > "$work/ratings.csv"
    for t in 1 "$threads"; do
        start=$(date +%s.%N)
        "$talven" fit "$work/ratings.csv" -i ratings --id case --model both -c 1-4 \
            --bootstrap "$replicates" --threads "$t" -f json > "$work/out-$t.json"
        end=$(date +%s.%N)
        printf '%s cases, %s missing, %s thread(s): %.2f s\n' "$cases" "$missing" "$t" \
            "$(echo "$end - $start" | bc)"
    done
    if cmp -s "$work/out-1.json" "$work/out-$threads.json"; then
        echo "  the same output on 1 and $threads threads"
    else
        echo "  the outputs on 1 and $threads threads differ" >&2
        exit 1
    fi
done
