#!/usr/bin/env bash
# The peak memory and wall time of talven fit on data files far larger than
# what it keeps, measured with /usr/bin/time -v: a counts file of 300 MB of
# blanks before its counts, a ratings line of 400 MB from standard input and
# a ratings header of ten million columns (both refused with the trials
# limit), and a trials table of a million trials (refused at its row). The
# memory should be that of a small run whatever the size. Arguments: the
# talven binary (default build/talven).
set -euo pipefail
cd "$(dirname "$0")/.."
talven=$(realpath "${1:-build/talven}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
python3 - <<'PY'
with open("blanks.dat", "w") as f:
    f.write("Title\n" + " " * 300_000_000 + "30 20 15 20 15\n")
with open("line.csv", "w") as f:
    f.write("0,1," * 100_000_000 + "1\n")
with open("wide.csv", "w") as f:
    f.write(",".join("r%d" % i for i in range(10_000_000)) + "\n" + ",".join(["1"] * 10_000_000) + "\n")
with open("table.txt", "w") as f:
    f.write("4 1 10\n1000000 0 1\n")
PY
printf '%-44s %10s %9s  %s\n' run "peak MB" seconds "exit"
measure() {
    local name=$1
    shift
    local status=0
    /usr/bin/time -v -o time.txt "$@" > /dev/null 2> err.txt || status=$?
    local kb seconds
    kb=$(awk -F': ' '/Maximum resident/ { print $2 }' time.txt)
    seconds=$(awk -F': ' '/Elapsed/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + t[i]; print s }' time.txt)
    printf '%-44s %10.1f %9.2f  %s\n' "$name" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" "$seconds" "$status"
}
measure "counts after 300 MB of blanks (file)" "$talven" fit blanks.dat -c 2
measure "a 400 MB line of ratings (standard input)" sh -c "\"$talven\" fit -i ratings - -c 1 < line.csv"
measure "ten million rating columns (file)" "$talven" fit -i ratings wide.csv
measure "a table row of a million trials" "$talven" fit -i table table.txt
