#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# Runs each script as root on a machine where no package is installed, with stand-ins
# for dpkg-query, apt-get and id on the PATH: the stand-in apt-get records what it is
# asked to install and fails, which stops the script before it builds anything. The
# request must be exactly the packages that script needs.
# Usage: check-packages.sh SOURCE_DIR
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'STAND_IN'
#!/bin/sh
exit 1
STAND_IN
cat >"$work/bin/id" <<'STAND_IN'
#!/bin/sh
echo 0
STAND_IN
cat >"$work/bin/apt-get" <<'STAND_IN'
#!/bin/sh
[ "$1" = update ] && exit 0
shift 3 # install -y -qq
shift   # --no-install-recommends
printf '%s\n' "$@" | sort >"$ZOR4_CHECK_REQUEST"
exit 1
STAND_IN
# Should a script go on past its packages, it builds nothing.
cat >"$work/bin/cmake" <<'STAND_IN'
#!/bin/sh
echo "cmake called: the script did not stop at its packages" >&2
exit 1
STAND_IN
chmod +x "$work/bin/"*

build="cmake g++ make qtbase5-dev qtbase5-dev-tools"
status=0
# check NAME "EXPECTED PACKAGES" SCRIPT ARGS...
check() {
    local name=$1 expected=$2
    shift 2
    rm -f "$work/request"
    ZOR4_CHECK_REQUEST="$work/request" PATH="$work/bin:$PATH" "$@" >"$work/out" 2>&1 </dev/null || true
    local want got
    want=$(printf '%s\n' $expected | sort)
    got=$(cat "$work/request" 2>/dev/null || echo "(no install request)")
    if [ "$got" = "$want" ]; then
        echo "ok: $name installs: $(echo $want)"
    else
        echo "FAILED: $name installs: $(echo $got)"
        echo "        it needs:      $(echo $want)"
        sed 's/^/        | /' "$work/out"
        status=1
    fi
}

check "scripts/demo" "$build" "$root/scripts/demo"
check "scripts/test --fast" "$build pkg-config libbenchmark-dev tshark tcpdump" \
    "$root/scripts/test" --fast
check "scripts/test" "$build pkg-config libbenchmark-dev tshark tcpdump qt6-base-dev qt6-base-dev-tools qmake6" \
    "$root/scripts/test"
check "scripts/bench" "$build libbenchmark-dev" "$root/scripts/bench" --quick
check "scripts/bench --qt6" "$build libbenchmark-dev qt6-base-dev qt6-base-dev-tools qmake6" \
    "$root/scripts/bench" --qt6
check "scripts/fuzz" "$build clang libclang-rt-14-dev" "$root/scripts/fuzz" 1
check "scripts/test-windows" "cmake make g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev xz-utils" \
    "$root/scripts/test-windows"
check "scripts/check-abi" "$build abigail-tools xz-utils" "$root/scripts/check-abi"
check "scripts/check-msvc" \
    "cmake make dpkg-dev clang-14 clang-tools-14 lld-14 llvm-14 libc++-14-dev libwine-dev wine wine64" \
    "$root/scripts/check-msvc"
check "scripts/check-licence" "reuse python3" "$root/scripts/check-licence"
check "scripts/package" "$build g++-mingw-w64-x86-64-posix pkg-config python3 qt6-base-dev qt6-base-dev-tools qmake6" \
    "$root/scripts/package"
exit $status
