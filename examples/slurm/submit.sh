#!/bin/bash
# Fits every data file of a directory on a Slurm cluster: a job array of
# fit-array.sh, each task fitting its share of the files, and merge.sh as a
# job that runs when all of them have ended, writing OUT/fits.jsonl in the
# order of one `talven fit` over all the files.
#
#   examples/slurm/submit.sh [--tasks T] [--wait] DATA_DIR OUT [talven fit options]
#
#   examples/slurm/submit.sh --tasks 100 sims fits -c 1-5 --starts 20 --bootstrap 500
#
# The files are DATA_DIR/*.dat (PATTERN='*.txt' picks others) in the byte
# order of their names, as given to the jobs: with DATA_DIR "sims" each
# line's "file" is "sims/NAME.dat", as in `LC_ALL=C talven fit sims/*.dat`.
# OUT/files.txt records them, OUT/tasks the number of tasks (T, default one
# per file up to 100, never more than the files), OUT/logs/ the jobs'
# output. The jobs run in the current directory with its environment;
# TALVEN names the program for them (default: talven on the PATH). Options
# for the site (partition, account, time limit) go in sbatch's own input
# variables, e.g. SBATCH_PARTITION=short SBATCH_TIMELIMIT=2:00:00. With
# --wait the script returns when the merge has ended, with its status.
# Before anything is submitted, `talven fit --check` reads every file with
# the options (nothing is fitted): a program that is not there, options it
# refuses or a file it cannot read stop the script with talven's message
# and status (127 for no program), and no job is submitted. A task that
# failed is run again on its own, into its own part, with
# `sbatch --array=I fit-array.sh OUT [the same options]`, and merge.sh once
# more.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

tasks=""
wait=""
while [ $# -gt 0 ]; do
    case "$1" in
        --tasks) tasks=${2:-}; shift $(($# > 1 ? 2 : 1)) ;;
        --wait) wait=--wait; shift ;;
        *) break ;;
    esac
done
if [ $# -lt 2 ]; then
    echo "usage: submit.sh [--tasks T] [--wait] DATA_DIR OUT [talven fit options]" >&2
    exit 2
fi
data=$1
out=$2
shift 2
if [[ -n $tasks && ! $tasks =~ ^[1-9][0-9]*$ ]]; then
    echo "submit: --tasks wants a whole number above 0, not \"$tasks\"" >&2
    exit 2
fi
if [ ! -d "$data" ]; then
    echo "submit: $data is not a directory" >&2
    exit 2
fi

mkdir -p "$out/logs"
rm -rf "$out/parts" "$out/fits.jsonl"
(
    shopt -s nullglob
    LC_ALL=C
    # shellcheck disable=SC2206 # the pattern is to be expanded
    files=("$data"/${PATTERN:-*.dat})
    if [ ${#files[@]} -gt 0 ]; then
        printf '%s\n' "${files[@]}"
    fi
) > "$out/files.txt"
n=$(wc -l < "$out/files.txt")
if [ "$n" -eq 0 ]; then
    echo "submit: no ${PATTERN:-*.dat} files in $data" >&2
    exit 1
fi
# The program, the options and every file, checked before any job.
mapfile -t files < "$out/files.txt"
status=0
"${TALVEN:-talven}" fit "${files[@]}" "$@" --check || status=$?
if [ "$status" -ne 0 ]; then
    echo "submit: talven fit --check refused the request (status $status): nothing submitted" >&2
    exit "$status"
fi
tasks=${tasks:-100}
if [ "$tasks" -gt "$n" ]; then
    tasks=$n
fi
echo "$tasks" > "$out/tasks"

array=$(sbatch --parsable --array="0-$((tasks - 1))" --output="$out/logs/fit-%a.out" \
    "$here/fit-array.sh" "$out" "$@")
array=${array%%;*}
echo "submit: $n files in $tasks tasks: array job $array, merge job after it" >&2
sbatch --parsable $wait --dependency="afterany:$array" --output="$out/logs/merge.out" \
    "$here/merge.sh" "$out"
