#!/usr/bin/env bash
# Builds the page that fits a data file in the browser (web/) into DIR
# (default build/web): the core, the readers and the command line's writers
# compiled to WebAssembly by Debian's emscripten, the module embedded in a
# script (no fetch, so the page works opened from disk as well as from a
# web server), with index.html, its style and its script.
#
#   scripts/build-web.sh [DIR]
#
# The objects are kept in DIR/obj and compiled again only when a source or
# a header it includes has changed. TALVEN_NO_INSTALL=1 installs nothing
# (scripts/install-packages.sh web installs emscripten when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/web}
jobs=${JOBS:-$(nproc)}
jobs=$((jobs > 8 ? 8 : jobs))

scripts/install-packages.sh build web
for tool in em++ python3; do
    if ! command -v "$tool" > /dev/null; then
        echo "build-web: $tool not found (scripts/install-packages.sh web installs it)" >&2
        exit 1
    fi
done

# emscripten's JavaScript optimiser needs Debian's acorn (node-acorn), which
# a node of another origin than Debian's does not look for by itself.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

version=$(sed -n 's/^project(talven VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
obj=$out/obj
include=$obj/include
mkdir -p "$obj" "$include"
# The header-only libraries from the system's include folder, alone: the
# rest of it is the C library of the machine, not of WebAssembly.
ln -sfn /usr/include/nlohmann "$include/nlohmann"
ln -sfn /usr/include/boost "$include/boost"

# What the module holds: the core, the library's request, record and text
# (api),
# the readers (through the file unit's reading, over the module's files in
# memory), the words of failures, the chart and the report, and the command
# line's readers of data files and writers of results. Not the
# terminal, the keyboard, the durable writes of the command line's outputs
# nor its argument parser: what the page needs of `talven fit` is in
# web/src/talven_web.cpp.
sources=(src/estimation/*.cpp src/statistics/*.cpp src/analysis/*.cpp src/api/*.cpp src/input/*.cpp
    src/console/{error_messages,number_chars,number_field,sequential_file,file_registry}.cpp
    src/console/{file_identity,clock_text,utf8,run_time_error,screen_grid}.cpp
    src/report/{failure_message,fit_chart,numeric_picture,results_report,run_log}.cpp
    src/cli/{json_output,csv_output,fit_plot,rules_csv,report_files,data_input}.cpp
    web/src/talven_web.cpp web/src/page_console.cpp)

# -ffp-contract=off as the native build: every figure the same to the bit.
flags=(-std=c++20 -O3 -ffp-contract=off -Wall -Wextra -Werror -Isrc -isystem "$include"
    -DTALVEN_VERSION=\""$version"\")

# The error stop unwinds by an exception to where the report's text is
# rendered (runCatchingErrorStop), so these two catch exceptions; the rest,
# the core's loops among them, is compiled without.
catching=" src/console/run_time_error.cpp src/cli/report_files.cpp "

# A source is compiled when its object is missing or older than the source
# or a header its dependency file names.
stale=()
for source in "${sources[@]}"; do
    object=$obj/$(echo "$source" | tr / _).o
    if [ ! -f "$object" ] || [ ! -f "$object.d" ]; then
        stale+=("$source")
        continue
    fi
    # shellcheck disable=SC2013 # a dependency file names its paths between blanks
    for dependency in $(sed -e 's/^[^:]*://' -e 's/\\$//' "$object.d"); do
        if [ "$dependency" -nt "$object" ]; then
            stale+=("$source")
            break
        fi
    done
done
if [ ${#stale[@]} -gt 0 ]; then
    echo "build-web: compiling ${#stale[@]} of ${#sources[@]} sources with em++"
    # shellcheck disable=SC2016 # the script expands its own arguments
    printf '%s\n' "${stale[@]}" | xargs -P "$jobs" -I{} sh -c '
        source=$1 object="$2/$(echo "$1" | tr / _).o" catching=$3
        shift 3
        case $catching in *" $source "*) set -- "$@" -fexceptions ;; esac
        exec em++ "$@" -MMD -MF "$object.d" -c "$source" -o "$object"
    ' sh {} "$obj" "$catching" "${flags[@]}" ||
        { echo "build-web: compiling failed" >&2; exit 1; }
fi

objects=()
for source in "${sources[@]}"; do
    objects+=("$obj/$(echo "$source" | tr / _).o")
done
# One script holds the module and its WebAssembly (SINGLE_FILE: no fetch);
# the page runs it in a worker. FORCE_FILESYSTEM keeps the file system the
# worker writes the user's files into; no main, so nothing runs on load.
em++ -O3 -fexceptions "${objects[@]}" -o "$obj/talven-module.js" \
    -sMODULARIZE=1 -sEXPORT_NAME=createTalvenModule -sSINGLE_FILE=1 \
    -sENVIRONMENT=web,worker,node -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1 \
    -sEXPORTED_FUNCTIONS=_talven_fit,_talven_sniff,_free \
    -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString,FS

mkdir -p "$out"
cp web/index.html web/talven.css web/talven-page.js "$out/"
# The worker's script as a string of a script the page loads: a page opened
# from disk may start a worker only from a script it holds (a blob), never
# from a file beside it.
python3 - "$obj/talven-module.js" web/talven-worker.js "$out/talven-module.js" << 'EOF'
import json, sys
module, worker, target = sys.argv[1:]
source = open(module, encoding="utf-8").read() + "\n" + open(worker, encoding="utf-8").read()
with open(target, "w", encoding="utf-8") as out:
    out.write("// The module of the page's analysis and its worker (scripts/build-web.sh).\n")
    out.write("var TALVEN_WORKER_SOURCE = " + json.dumps(source) + ";\n")
EOF
size=$(stat -c %s "$out/talven-module.js")
echo "build-web: $out/index.html ($((size / 1024)) KiB module script)"
