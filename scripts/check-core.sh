#!/usr/bin/env bash
# The core holds no state and sits below everything that shows or reads: the
# object files of src/estimation, src/statistics and src/analysis define no
# writable data (no D, B, d or b symbols outside the relocated read-only
# sections), and their sources include nothing
# from console/, app/, cli/, report/ or input/. Arguments: the core's object
# files (others are passed over). At least one object file must be checked.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
checked=0
for object in "$@"; do
    case "$object" in
        */src/estimation/*.o | */src/statistics/*.o | */src/analysis/*.o) ;;
        *) continue ;;
    esac
    checked=$((checked + 1))
    unit=$(basename "$object" .cpp.o)
    # Data symbols outside the sections that are read-only once relocated
    # (the vtables and type information a std::thread instantiation brings).
    # Passed over too: std::__ioinit, the standard streams' initializer that
    # <iostream> puts in every unit including it (Boost.Math's headers do, in
    # exact_tail.cpp); it belongs to the standard library and holds nothing.
    data=$(nm -C -f sysv "$object" |
        awk -F'|' '$3 ~ /^ *[DdBb] *$/ && $7 !~ /rel\.ro/ && $1 !~ /^std::__ioinit *$/' || true)
    if [ -n "$data" ]; then
        echo "writable data in $object:"
        echo "$data"
        status=1
    fi
    folder=$(basename "$(dirname "$object")")
    for source in "src/$folder/$unit.cpp" "src/$folder/$unit.h"; do
        if [ -f "$source" ] && grep -nE '#include "(console|app|cli|report|input)/' "$source"; then
            echo "$source includes from above the core"
            status=1
        fi
    done
done
if [ $checked -eq 0 ]; then
    echo "no object file of the core among the arguments"
    status=1
fi
[ $status -eq 0 ] && echo "core: $checked object files, no writable data, no upward includes"
exit $status
