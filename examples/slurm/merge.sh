#!/bin/bash
#SBATCH --job-name=talven-merge
#SBATCH --ntasks=1
# Puts the parts of a finished fit-array.sh array together: OUT/fits.jsonl
# holds one JSON line per data file in the order of OUT/files.txt, as one
# `talven fit FILES... -f jsonl` over the whole list writes them. Run it as
# the array's dependent job (submit.sh does: sbatch
# --dependency=afterany:ARRAY merge.sh OUT) or by hand once the array is
# done:
#
#   merge.sh OUT
#
# OUT/tasks holds the number of tasks the array had. Every part must be
# there and hold one line per file of its share; otherwise nothing is
# written, the missing or short parts are named and the exit status is 1.
# Lines whose file could not be read (an "error" field) are kept in their
# place, and counted on standard error.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: merge.sh OUT" >&2
    exit 2
fi
out=$1
n=$(wc -l < "$out/files.txt")
tasks=$(cat "$out/tasks")

bad=0
for ((task = 0; task < tasks; task++)); do
    part=$out/parts/part-$task.jsonl
    share=$(((task + 1) * n / tasks - task * n / tasks))
    if [ ! -f "$part" ]; then
        echo "merge: $part is missing (task $task did not finish; see its log)" >&2
        bad=1
    elif [ "$(wc -l < "$part")" -ne "$share" ]; then
        echo "merge: $part holds $(wc -l < "$part") lines, not one for each of its $share files" >&2
        bad=1
    fi
done
if [ "$bad" -ne 0 ]; then
    exit 1
fi

for ((task = 0; task < tasks; task++)); do
    cat "$out/parts/part-$task.jsonl"
done > "$out/fits.jsonl.partial"
mv "$out/fits.jsonl.partial" "$out/fits.jsonl"
errors=$(grep -c '"error": ' "$out/fits.jsonl" || true)
echo "merge: $n files in $out/fits.jsonl ($errors could not be read)" >&2
