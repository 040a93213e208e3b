#!/usr/bin/env bash
# The README's install line lists exactly the packages that
# scripts/install-packages.sh installs by default (the groups build, test,
# bench and ci of scripts/packages.txt), and every other package the README
# tells to install is in scripts/packages.txt too.
set -euo pipefail
cd "$(dirname "$0")/.."

sorted() { tr ' ' '\n' | grep -v '^$' | sort -u; }
# The packages of an "apt-get install ..." line (options left out).
named() { sed 's/.*apt-get install//' | tr ' ' '\n' | grep -v -e '^-' -e '^$' | sort -u; }

status=0
main=$(grep -A2 'One line installs them all' README.md | grep '^    .*apt-get install' || true)
if [ -z "$main" ]; then
    echo "check-packages: README.md has no install line after \"One line installs them all\"" >&2
    exit 1
fi
if ! diff <(echo "$main" | named) <(scripts/install-packages.sh --list | sorted) > /dev/null; then
    echo "check-packages: README.md's install line and scripts/packages.txt differ" \
        "(< only in README.md, > only in scripts/packages.txt):" >&2
    diff <(echo "$main" | named) <(scripts/install-packages.sh --list | sorted) | grep '^[<>]' >&2
    status=1
fi
known=$(grep -E '^[a-z]+:' scripts/packages.txt | sed 's/^[a-z]*://' | sorted)
for package in $(grep '^    .*apt-get install' README.md | named); do
    if ! grep -qx -- "$package" <<< "$known"; then
        echo "check-packages: README.md installs $package, which scripts/packages.txt does not list" >&2
        status=1
    fi
done
[ $status -eq 0 ] && echo "packages: README.md and scripts/packages.txt agree"
exit $status
