# Shared by the project's scripts: source it, then call zor4_ensure_packages.
# shellcheck shell=bash

ZOR4_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Debian packages the build, the tests, the tools and the benchmarks need.
ZOR4_PACKAGES=(
    cmake g++ make pkg-config
    qtbase5-dev qtbase5-dev-tools
    qt6-base-dev qt6-base-dev-tools qmake6
    libbenchmark-dev
    clang libclang-rt-14-dev
    tshark tcpdump
)

zor4_missing_packages() {
    local pkg missing=()
    for pkg in "${ZOR4_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    echo "${missing[@]}"
}

# Installs what is missing when root; otherwise prints the install line and stops.
zor4_ensure_packages() {
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "zor4: this script expects Debian 12 (dpkg and apt-get); install Qt 5.15, Qt 6 and CMake by hand." >&2
        return 0
    fi
    local missing
    missing=$(zor4_missing_packages)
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

# zor4_configure BUILD_DIR [cmake args...]: a fresh build folder, configured.
zor4_configure() {
    local dir=$1
    shift
    rm -rf "$dir"
    cmake -S "$ZOR4_ROOT" -B "$dir" "$@"
}
