#!/usr/bin/env bash
# End to end on one pinned core: what a model asked alone costs now that its
# starts are the same whatever else is asked (the fits of fewer classes made
# for it, the ends of the scale for every C, the best maxima polished, the
# random starts in short runs), beside another build (the baseline) doing
# the same. Over TABLES random counts files (N = 3..12, half uniform counts
# on 0..59, half drawn from a mixture of 2 to 5 binomials, 100 to 2,000
# cases), every C = 2..5 the table identifies is fitted as `talven fit FILE
# -c C --threads 1` and as `-c 1-CMAX`; the seconds of each build, and the
# share of the alone fits whose log L equals the range's to the bit.
#
#   bench/model_alone_speed.sh BASELINE [TALVEN [TABLES [CORE]]]
#
# TALVEN defaults to build/talven, TABLES to 60, CORE (taskset) to 0.
set -euo pipefail
cd "$(dirname "$0")/.."
baseline=$(realpath "$1")
talven=$(realpath "${2:-build/talven}")
tables=${3:-60}
core=${4:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" "$tables" <<'PY'
import math, random, sys
work, tables = sys.argv[1], int(sys.argv[2])
for t in range(tables):
    r = random.Random(t)
    n = r.randint(3, 12)
    if t % 2 == 0:
        counts = [r.randint(0, 59) for _ in range(n + 1)]
    else:
        c = r.randint(2, 5)
        w = [r.random() for _ in range(c)]
        p = [r.uniform(0.02, 0.98) for _ in range(c)]
        cases = r.randint(100, 2000)
        counts = [0] * (n + 1)
        for _ in range(cases):
            j = r.choices(range(c), weights=w)[0]
            counts[sum(r.random() < p[j] for _ in range(n))] += 1
    with open(f"{work}/t{t}.dat", "w") as f:
        f.write(f"table {t}\n" + " ".join(map(str, counts)) + "\n")
PY
seconds() {
    local program=$1 file=$2 list=$3 start end
    start=$(date +%s.%N)
    taskset -c "$core" "$program" fit "$file" -c "$list" --threads 1 -f json > "$work/out.json"
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
for program in "$baseline" "$talven"; do
    alone=0 range=0 same=0 models=0
    for file in "$work"/t*.dat; do
        n=$(($(awk 'NR == 2 { print NF }' "$file") - 1))
        top=$(((n + 1) / 2 < 5 ? (n + 1) / 2 : 5))
        range=$(echo "$range + $(seconds "$program" "$file" "1-$top")" | bc -l)
        cp "$work/out.json" "$work/range.json"
        for c in $(seq 2 "$top"); do
            alone=$(echo "$alone + $(seconds "$program" "$file" "$c")" | bc -l)
            models=$((models + 1))
            if python3 -c "
import json, sys
a = json.load(open('$work/out.json'))[0]['models'][0]['log_likelihood']
b = json.load(open('$work/range.json'))[0]['models'][$c - 1]['log_likelihood']
sys.exit(0 if a == b else 1)"; then
                same=$((same + 1))
            fi
        done
    done
    printf '%s\n  models %d  alone %.2f s  range %.2f s  alone equal to range %d/%d\n' \
        "$program" "$models" "$alone" "$range" "$same" "$models"
done
