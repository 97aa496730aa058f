#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# Each script refuses an argument it does not know, or one that lacks its value, with
# its usage line and exit status 2, before it installs or builds anything; and takes
# the arguments it knows. Stand-ins for cmake, ctest and apt-get on the PATH fail at
# once, so a script that goes on past its arguments stops there, with another status.
# Usage: check-arguments.sh SOURCE_DIR
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for tool in cmake ctest apt-get; do
    printf '#!/bin/sh\necho "%s called" >&2\nexit 1\n' "$tool" >"$work/bin/$tool"
done
chmod +x "$work/bin/"*

status=0
# check refused|taken SCRIPT ARGS...
check() {
    local expect=$1 script=$2
    shift 2
    local got=0
    PATH="$work/bin:$PATH" ZOR4_WINEPREFIX="$work/wine" "$root/scripts/$script" "$@" \
        >"$work/out" 2>"$work/err" </dev/null || got=$?
    local first
    first=$(head -n 1 "$work/err")
    if [ "$expect" = refused ] && [ "$got" -eq 2 ] && [[ $first == "usage: scripts/$script"* ]]; then
        echo "ok: scripts/$script $* is refused with its usage line"
    elif [ "$expect" = taken ] && [ "$got" -ne 2 ]; then
        echo "ok: scripts/$script $* is taken (stopped with $got at a stand-in)"
    else
        echo "FAILED: scripts/$script $*: exit status $got, wanted it $expect"
        sed 's/^/        | /' "$work/err"
        status=1
    fi
}

check refused test --fsat
check refused test --fast --fsat
check taken test --fast
check refused test-windows --qt5
check refused check-msvc --qt6
check refused package --only mac
check refused package --out
check refused bench --slow
check refused bench --json
check refused fuzz 1 2
check refused fuzz abc
check taken fuzz 1
check refused demo --fast
check refused docs --qt6
check refused capture --bogus
check refused capture --out
exit $status
