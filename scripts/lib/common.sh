# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: the ZOR4Socket developers
# Shared by the project's scripts: source it, then call zor4_ensure_packages.
# shellcheck shell=bash

ZOR4_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Debian packages, by what needs them. Each script installs the lists it needs and
# no more: scripts/demo, the first command a newcomer runs, wants only the first.
# The library, plk-peer and host-demo against Qt 5:
ZOR4_PACKAGES_BUILD=(cmake g++ make qtbase5-dev qtbase5-dev-tools)
# The Qt 6 build, and the qmake consumer of its install:
ZOR4_PACKAGES_QT6=(qt6-base-dev qt6-base-dev-tools qmake6)
# The pkg-config consumer of the install test:
ZOR4_PACKAGES_PKGCONFIG=(pkg-config)
# The benchmarks:
ZOR4_PACKAGES_BENCH=(libbenchmark-dev)
# The libFuzzer targets:
ZOR4_PACKAGES_FUZZ=(clang libclang-rt-14-dev)
# The Wireshark dissector's checks and captures:
ZOR4_PACKAGES_WIRESHARK=(tshark tcpdump)
# The ABI check (abidw, abidiff):
ZOR4_PACKAGES_ABI=(abigail-tools xz-utils)

# zor4_missing_packages PACKAGE...: those of the given that are not installed.
zor4_missing_packages() {
    local pkg missing=()
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    echo "${missing[@]}"
}

# zor4_ensure_packages PACKAGE...: installs those of the given that are missing when
# root; otherwise prints the install line and stops.
zor4_ensure_packages() {
    if [ $# -eq 0 ]; then
        echo "zor4_ensure_packages: no packages given (each script names its own)" >&2
        exit 1
    fi
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "zor4: this script expects Debian 12 (dpkg and apt-get); install these by hand: $*" >&2
        return 0
    fi
    local missing
    missing=$(zor4_missing_packages "$@")
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "zor4: installing $missing"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        # shellcheck disable=SC2086
        apt-get install -y -qq --no-install-recommends $missing
    else
        echo "zor4: missing Debian packages. Install them with:" >&2
        echo "    sudo apt-get install -y --no-install-recommends $missing" >&2
        echo "then run this command again." >&2
        exit 1
    fi
}

# Parallel jobs: ZOR4_JOBS when set (a machine shared with others), else every core.
zor4_jobs() {
    if [ -n "${ZOR4_JOBS:-}" ]; then
        echo "$ZOR4_JOBS"
    else
        nproc 2>/dev/null || echo 2
    fi
}

# zor4_usage_error USAGE: prints the usage line and exits 2, for an argument the
# script does not know.
zor4_usage_error() {
    echo "usage: $1" >&2
    exit 2
}

# zor4_configure_preset PRESET [cmake args...]: the configure preset of that name in
# CMakePresets.json, configured afresh (a new cache) with the arguments on top.
zor4_configure_preset() {
    local preset=$1
    shift
    (cd "$ZOR4_ROOT" && cmake --preset "$preset" --fresh "$@")
}

# zor4_configure BUILD_DIR [cmake args...]: a fresh build folder, configured.
zor4_configure() {
    local dir=$1
    shift
    rm -rf "$dir"
    cmake -S "$ZOR4_ROOT" -B "$dir" "$@"
}
