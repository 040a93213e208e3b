#!/usr/bin/env bash
# Builds the page (scripts/build-web.sh) and serves it on this machine alone
# with python3's http.server, printing its address; Ctrl-C ends it. The page
# works as well opened straight from disk: DIR/index.html.
#
#   scripts/run-web.sh [DIR] [PORT]      # default build/web, 8080
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/web}
port=${2:-8080}
scripts/build-web.sh "$out"
echo "run-web: the page is at http://127.0.0.1:$port/ (or open $out/index.html); Ctrl-C ends the server"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$out"
