#!/usr/bin/env bash
# Installs the Debian packages of the given groups of scripts/packages.txt
# that are missing (default: build test bench ci, everything the repository's
# own checks need), as root or through sudo, and says which it installs.
#
#   scripts/install-packages.sh [GROUP...]
#   scripts/install-packages.sh --list [GROUP...]   # only print the packages
#
# Nothing is done when every package is there. TALVEN_NO_INSTALL=1 names the
# missing packages and installs nothing; so does a system without apt-get
# (then the build finds what it can). A package that is missing and cannot be
# installed (no root, no sudo, or apt-get fails) gives exit status 1 and the
# command that would install it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list=$here/packages.txt

list_only=0
if [[ ${1:-} == --list ]]; then
    list_only=1
    shift
fi
groups=("$@")
if [ ${#groups[@]} -eq 0 ]; then
    groups=(build test bench ci)
fi

packages=()
for group in "${groups[@]}"; do
    line=$(grep -E "^$group:" "$list" || true)
    if [ -z "$line" ]; then
        echo "install-packages: no group \"$group\" in $list" >&2
        exit 2
    fi
    read -ra named <<< "${line#*:}"
    packages+=("${named[@]}")
done

if [ $list_only -eq 1 ]; then
    echo "${packages[*]}"
    exit 0
fi

if ! command -v dpkg-query > /dev/null || ! command -v apt-get > /dev/null; then
    echo "install-packages: not a Debian system; the build needs the equivalents of: ${packages[*]}" >&2
    exit 0
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2> /dev/null || true)
    if [[ $status != ?i* ]]; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "${TALVEN_NO_INSTALL:-0}" = 1 ]; then
    echo "install-packages: missing, not installed (TALVEN_NO_INSTALL=1): ${missing[*]}" >&2
    exit 0
fi
if [ "$(id -u)" -eq 0 ]; then
    as=()
    how="as root"
elif command -v sudo > /dev/null; then
    as=(sudo)
    how="with sudo"
else
    echo "install-packages: missing: ${missing[*]}" >&2
    echo "install-packages: install them as root (apt-get install ${missing[*]})," \
        "or set TALVEN_NO_INSTALL=1 to go on without them" >&2
    exit 1
fi

echo "install-packages: installing ${missing[*]} ($how)"
log=$(mktemp /tmp/talven-install-XXXXXX.log)
started=$SECONDS
# Another apt-get may hold the lock for a while (an unattended upgrade, a
# second checkout's script): wait for it rather than fail.
apt=("${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300)
if ! { "${apt[@]}" update -qq && "${apt[@]}" install -y -qq "${missing[@]}"; } > "$log" 2>&1; then
    cat "$log" >&2
    echo "install-packages: apt-get failed (its output is above and in $log)" >&2
    exit 1
fi
rm -f "$log"
echo "install-packages: installed ${#missing[@]} packages in $((SECONDS - started)) s"
