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
# the order of the tasks, are the list in its order. I is the task's index
# in the array and T the array's size as OUT/tasks records it (submit.sh
# writes it; a first array of 0-(T-1) submitted by hand records its own),
# so that a task run again on its own (sbatch --array=3 fit-array.sh OUT
# ...) fits its own share into its own part and no other. TALVEN names the
# program (default: talven on the PATH); -f jsonl is added to the options.
# Each part is written beside its final name and renamed when talven has
# ended with status 0 or 1 (1: a file could not be read; its line holds the
# "error" and the other files are fitted all the same), so a part that is
# there is whole. A task that was killed, or whose options talven refused,
# leaves none, and merge.sh says which is missing. The task's exit status is
# talven's (2 for an index outside 0..T-1, or no size recorded).
set -uo pipefail

if [ $# -lt 1 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
    echo "usage: sbatch --array=0-(T-1) fit-array.sh OUT [talven fit options]" >&2
    exit 2
fi
out=$1
shift

mapfile -t files < "$out/files.txt"
n=${#files[@]}
task=$SLURM_ARRAY_TASK_ID
# The size of the whole array, never of the array this task came in: a
# first whole array 0-(T-1) records it when submit.sh has not.
if [ ! -s "$out/tasks" ] && [ "${SLURM_ARRAY_TASK_MIN:-}" = 0 ] &&
    [ "${SLURM_ARRAY_TASK_COUNT:-}" = $((${SLURM_ARRAY_TASK_MAX:--1} + 1)) ]; then
    echo "$SLURM_ARRAY_TASK_COUNT" > "$out/tasks.$task"
    mv -f "$out/tasks.$task" "$out/tasks"
fi
tasks=$(cat "$out/tasks" 2> /dev/null || true)
if [[ ! $tasks =~ ^[1-9][0-9]*$ ]]; then
    echo "fit-array: $out/tasks holds no number of tasks: submit the whole array 0-(T-1)" \
        "first (or through submit.sh)" >&2
    exit 2
fi
if [ "$task" -ge "$tasks" ]; then
    echo "fit-array: task $task is not one of the $tasks tasks (0 to $((tasks - 1))) of $out" >&2
    exit 2
fi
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
