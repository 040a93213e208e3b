#!/usr/bin/env bash
# Says where the talven just built is, since the build puts it on no PATH,
# and with TALVEN_INSTALL=1 copies it (and its manual page) into
# ~/.local/bin (and ~/.local/share/man/man1), saying whether that folder is
# on the PATH. The other scripts call it last.
#
#   scripts/program-location.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
program=$(pwd)/$build/talven
if [ "${TALVEN_INSTALL:-0}" = 1 ]; then
    bin=$HOME/.local/bin
    man=$HOME/.local/share/man/man1
    mkdir -p "$bin" "$man"
    install -m 755 "$program" "$bin/talven"
    install -m 644 man/talven.1 "$man/talven.1"
    echo "Installed talven as $bin/talven (its manual page as $man/talven.1)."
    case ":$PATH:" in
        *":$bin:"*) echo "$bin is on your PATH, so \"talven fit ...\" works as the README shows." ;;
        *) echo "$bin is not on your PATH: add it (export PATH=\"\$HOME/.local/bin:\$PATH\") to type \"talven fit ...\"." ;;
    esac
elif [ "$(command -v talven || true)" != "$program" ]; then
    echo "talven is $program, on no PATH: where the README types \"talven fit\", type"
    echo "\"$build/talven fit\" (from $(pwd)), or run again with TALVEN_INSTALL=1 to copy it to ~/.local/bin."
fi
