#!/bin/bash
#SBATCH --job-name=talven-fit
#SBATCH --ntasks=1
# One task of a Slurm job array: fits its share of the data files listed in
# OUT/files.txt with `talven fit -f jsonl` and writes the JSON lines to
# OUT/parts/part-I.jsonl, I being the task's place in the array (0, 1, ...).
# submit.sh writes the list and submits this script and merge.sh; by hand:
#
#   sbatch --array=0-99 fit-array.sh OUT [talven fit options]
#
# Task I of T takes the files from floor(I n / T) to floor((I + 1) n / T) of
# the n in the list, so the shares differ by one file at most and, read in
# the order of the tasks, are the list in its order (the array must be one
# range without gaps or steps, such as 0-99 or 1-100%10). TALVEN names the
# program (default: talven on the PATH); -f jsonl is added to the options.
# Each part is written beside its final name and renamed when talven has
# ended with status 0 or 1 (1: a file could not be read; its line holds the
# "error" and the other files are fitted all the same), so a part that is
# there is whole. A task that was killed, or whose options talven refused,
# leaves none, and merge.sh says which is missing. The task's exit status is
# talven's.
set -uo pipefail

if [ $# -lt 1 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
    echo "usage: sbatch --array=0-(T-1) fit-array.sh OUT [talven fit options]" >&2
    exit 2
fi
out=$1
shift

mapfile -t files < "$out/files.txt"
n=${#files[@]}
tasks=${SLURM_ARRAY_TASK_COUNT:-1}
task=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-0}))
first=$((task * n / tasks))
last=$(((task + 1) * n / tasks))

mkdir -p "$out/parts"
part=$out/parts/part-$task.jsonl
status=0
if [ "$last" -gt "$first" ]; then
    "${TALVEN:-talven}" fit "${files[@]:first:last-first}" "$@" -f jsonl > "$part.partial" ||
        status=$?
else
    : > "$part.partial"
fi
if [ "$status" -le 1 ]; then
    mv "$part.partial" "$part"
fi
exit "$status"
