#!/usr/bin/env bash
# End to end on one pinned core, beside another build (the baseline): the
# work a model no longer does twice and the starts that no longer crawl.
# - every n from 2 to 1000, ten cases each spread over every k as a mixture
#   of two binomials (prevalences 0.6 and 0.4, P 0.3 and 0.65; 270,873
#   cells with cases), `talven fit -i table` with --starts 0 and with the
#   default starts;
# - one n of 500 and of 1000 trials, 1,000 cases of a design on which two
#   random starts of three classes crawl for thousands of evaluations when
#   every start is taken to its end, `-c 3 --threads 1`, the mean of ten runs.
#
#   bench/starts_speed.sh BASELINE [TALVEN [CORE]]
#
# TALVEN defaults to build/talven, CORE (taskset) to 0.
set -euo pipefail
cd "$(dirname "$0")/.."
baseline=$(realpath "$1")
talven=$(realpath "${2:-build/talven}")
core=${3:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import math, random, sys
work = sys.argv[1]
rows = []
for n in range(2, 1001):
    for k in range(n + 1):
        c = math.lgamma(n + 1) - math.lgamma(k + 1) - math.lgamma(n - k + 1)
        a = math.log(0.6) + c + k * math.log(0.3) + (n - k) * math.log(0.7)
        b = math.log(0.4) + c + k * math.log(0.65) + (n - k) * math.log(0.35)
        top = max(a, b)
        cases = 10 * math.exp(top) * (math.exp(a - top) + math.exp(b - top))
        if cases > 1e-12:
            rows.append(f"{n} {k} {cases:.6g}")
with open(f"{work}/every_n.txt", "w") as f:
    f.write("trials positives cases\n" + "\n".join(rows) + "\n")
r = random.Random(1031)
cases = r.randint(200, 3000)
classes = r.choice([2, 3, 4])
weights = [r.random() for _ in range(classes)]
weights = [w / sum(weights) for w in weights]
probabilities = [r.random() for _ in range(classes)]
for n in (500, 1000):
    draw = random.Random(31)
    counts = {}
    for _ in range(cases):
        u, acc = draw.random(), 0
        for j in range(classes):
            acc += weights[j]
            if u <= acc:
                break
        k = sum(1 for _ in range(n) if draw.random() < probabilities[j])
        counts[k] = counts.get(k, 0) + 1
    with open(f"{work}/one_n{n}.txt", "w") as f:
        f.write("trials positives cases\n")
        f.write("\n".join(f"{n} {k} {c}" for k, c in sorted(counts.items())) + "\n")
PY
seconds() {
    local start end
    start=$(date +%s.%N)
    taskset -c "$core" "$@" > /dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
for program in "$baseline" "$talven"; do
    echo "$program"
    printf '  every n, --starts 0   %8.2f s\n' \
        "$(seconds "$program" fit "$work/every_n.txt" -i table -f json --starts 0)"
    printf '  every n, default      %8.2f s\n' \
        "$(seconds "$program" fit "$work/every_n.txt" -i table -f json)"
    for n in 500 1000; do
        total=0
        for _ in $(seq 10); do
            total=$(echo "$total + $(seconds "$program" fit "$work/one_n$n.txt" -i table -f json \
                -c 3 --threads 1)" | bc -l)
        done
        printf '  n = %4d, -c 3        %8.4f s\n' "$n" "$(echo "$total / 10" | bc -l)"
    done
done
