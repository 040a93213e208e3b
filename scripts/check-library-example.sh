#!/usr/bin/env bash
# The library example against an installed copy of the core: installs the
# build in BUILD_DIR (default build) into a scratch prefix, builds
# examples/library there with find_package(Talven), runs it on the bundled
# example and checks that its log likelihood and estimates are those of
# `talven fit examples/example.dat -c 2 -f json`, value for value; then the
# front door's example (the request, analyse) on examples/twelve_items.dat,
# whose every model's log likelihood and estimates must be those of
# `talven fit examples/twelve_items.dat -f json`, to the bit.
#
#   scripts/check-library-example.sh [BUILD_DIR]
#   scripts/check-library-example.sh --built EXAMPLE TALVEN [FRONT_DOOR_EXAMPLE]
#
# With --built, only the run and the comparison, on programs built already
# (the tests do this with the example built in the project's tree).
set -euo pipefail
cd "$(dirname "$0")/.."
data=examples/example.dat

if [[ ${1:-} == --built ]]; then
    example=$2
    talven=$3
    front_door=${4:-}
else
    build=${1:-build}
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
    cmake -S examples/library -B "$scratch/example" -DCMAKE_PREFIX_PATH="$scratch/prefix" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
    cmake --build "$scratch/example" >/dev/null
    example=$scratch/example/talven_library_example
    front_door=$scratch/example/talven_front_door_example
    talven=$scratch/prefix/bin/talven
fi

output=$("$example" "$data" 2)
json=$("$talven" fit "$data" -c 2 -f json)
echo "$output"

# The figures as lines of text: the log likelihood, then each class's
# prevalence and probability.
mine=$(echo "$output" | awk '/^log likelihood: / { print $3 } /^ *[0-9]+  / { print $2; print $3 }')
theirs=$(echo "$json" | grep -oE '"(log_likelihood|prevalence|probability)": [^,}]+' |
    sed 's/.*: //')
# awk reads each text as the nearest double: equal doubles compare equal
# whatever shortest form each writer chose.
if ! paste <(echo "$mine") <(echo "$theirs") |
    awk -F'\t' 'NF != 2 || $1 + 0 != $2 + 0 { bad = 1 } END { exit bad || NR != 5 }'; then
    echo "library example: the figures differ from talven fit's:" >&2
    paste <(echo "$mine") <(echo "$theirs") >&2
    exit 1
fi
echo "library example: log likelihood and estimates equal talven fit's"

[[ -n $front_door ]] || exit 0
many=examples/twelve_items.dat
"$front_door" "$many" > "${TMPDIR:-/tmp}/front-door-$$.txt"
trap 'rm -f "${TMPDIR:-/tmp}/front-door-$$.txt"' EXIT
"$talven" fit "$many" -f json | python3 scripts/same-front-door-figures.py "${TMPDIR:-/tmp}/front-door-$$.txt"
