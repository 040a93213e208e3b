#!/usr/bin/env bash
# The core holds no state and sits below everything that shows or reads: the
# object files of src/estimation, src/statistics and src/analysis define no
# writable data (no D, B, d or b symbols), and their sources include nothing
# from console/, app/, report/ or input/. Arguments: the library's object files.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
for object in "$@"; do
    case "$object" in
        */src/estimation/*.o | */src/statistics/*.o | */src/analysis/*.o) ;;
        *) continue ;;
    esac
    unit=$(basename "$object" .cpp.o)
    data=$(nm -C "$object" | awk '$(NF-1) ~ /^[DdBb]$/ || $2 ~ /^[DdBb]$/' || true)
    if [ -n "$data" ]; then
        echo "writable data in $object:"
        echo "$data"
        status=1
    fi
    folder=$(basename "$(dirname "$object")")
    for source in "src/$folder/$unit.cpp" "src/$folder/$unit.h"; do
        if [ -f "$source" ] && grep -nE '#include "(console|app|report|input|cli)/' "$source"; then
            echo "$source includes from above the core"
            status=1
        fi
    done
done
[ $status -eq 0 ] && echo "core: no writable data, no upward includes"
exit $status
