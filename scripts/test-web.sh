#!/usr/bin/env bash
# Builds the page (scripts/build-web.sh) into BUILD_DIR/web and tests it in a
# real browser: Debian's chromium, headless, driven by puppeteer-core, which
# npm installs from web/test/package-lock.json into web/test/node_modules.
# The test compares the page's figures with those of BUILD_DIR/talven, which
# must be built.
#
#   scripts/test-web.sh [BUILD_DIR]      # default build
#
# TALVEN_WEB_SCREENSHOT=FILE saves the picture of a result there (default
# BUILD_DIR/web/web-page.png; docs/web-page.png is the README's).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
root=$(pwd)

scripts/build-web.sh "$build/web"
scripts/install-packages.sh web
if ! command -v npm > /dev/null; then
    scripts/install-packages.sh npm
fi
# npm ci only when the lock file has changed since the last install.
if [ ! -f web/test/node_modules/.package-lock.json ] ||
    [ web/test/package-lock.json -nt web/test/node_modules/.package-lock.json ]; then
    (cd web/test && npm ci --no-audit --no-fund --loglevel=error)
fi
cd web/test
TALVEN_WEB_DIR="$root/$build/web" TALVEN_PROGRAM="$root/$build/talven" \
    TALVEN_EXAMPLES="$root/examples" \
    TALVEN_WEB_SCREENSHOT="${TALVEN_WEB_SCREENSHOT:-$root/$build/web/web-page.png}" \
    node --test --test-concurrency=1 page.test.mjs
