#!/usr/bin/env bash
# Assembles the R package's source tarball, the one R CMD check and an
# install elsewhere need: r/ with the core's sources (the files of
# r/tools/core-files) copied into its src/talven-core, then R CMD build.
# The copy is made in a scratch folder; the repository keeps none.
#
#   scripts/build-r-package.sh [OUT_DIR]     (default build/r-package)
#
# Prints the tarball's path on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/r-package}
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

cp -R r "$stage/talven"
# Whatever an install in place left in r/ stays out.
(cd "$stage/talven" && ./cleanup && rm -rf src/talven-core)
grep -v '^#' r/tools/core-files | while read -r entry; do
    [ -n "$entry" ] || continue
    target=$stage/talven/src/talven-core/$entry
    mkdir -p "$(dirname "$target")"
    cp -R "src/$entry" "$target"
done

(cd "$out" && R CMD build --no-manual "$stage/talven" > build.log 2>&1) || {
    cat "$out/build.log" >&2
    exit 1
}
version=$(sed -n 's/^Version: *//p' r/DESCRIPTION)
echo "$out/talven_$version.tar.gz"
