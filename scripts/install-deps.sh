#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, only when some are missing.
#   scripts/install-deps.sh            packages for the Linux build, tests and benchmarks
#   scripts/install-deps.sh windows    also the MinGW cross-compiler, Wine and Xvfb
#   scripts/install-deps.sh update     only refreshes apt's package lists (after a change to
#                                      /etc/apt, as scripts/build-windows.sh makes)
# Another install that holds apt's locks is waited for, up to VRK_APT_LOCK_TIMEOUT seconds
# (default 600).
set -euo pipefail

lock_timeout=${VRK_APT_LOCK_TIMEOUT:-600}
lock_deadline=$((SECONDS + lock_timeout))  # one wait for the whole run, however many apt calls
SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO="sudo"

lock_ran_out() {
    echo "install-deps: error: another package install still held apt's lock after ${lock_timeout} s;" \
         "run this again once it has finished (VRK_APT_LOCK_TIMEOUT sets how long to wait)" >&2
    exit 1
}

is_lock_failure() { grep -qE "Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock" "$1"; }

# apt waits for dpkg's locks (DPkg::Lock::Timeout) but not for the lists lock that a running
# `apt-get update` holds, so the update is retried until the same deadline.
update_lists() {
    local log waited=0
    log=$(mktemp)
    until $SUDO apt-get update -qq 2>"$log"; do
        if ! is_lock_failure "$log"; then
            cat "$log" >&2
            rm -f "$log"
            return 1
        fi
        if ((SECONDS >= lock_deadline)); then
            cat "$log" >&2
            rm -f "$log"
            lock_ran_out
        fi
        ((waited)) || echo "install-deps: apt's package lists are locked by another install; waiting..." >&2
        waited=1
        sleep 10
    done
    cat "$log" >&2
    rm -f "$log"
}

install_packages() {
    local log status=0 seconds=$((lock_deadline - SECONDS))
    ((seconds > 0)) || seconds=0
    log=$(mktemp)
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout="$seconds" install -y -qq \
        --no-install-recommends "$@" >/dev/null 2>"$log" || status=$?
    cat "$log" >&2
    if ((status != 0)) && is_lock_failure "$log"; then
        rm -f "$log"
        lock_ran_out
    fi
    rm -f "$log"
    return "$status"
}

if [[ "${1:-}" == "update" ]]; then
    update_lists
    exit 0
fi

packages=(cmake ninja-build g++ pkg-config
          libglew-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
          libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libglm-dev glslang-tools
          libopencv-imgproc-dev ffmpeg clang-14 libclang-rt-14-dev)
if [[ "${1:-}" == "windows" ]]; then
    packages+=(g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64 xvfb xauth dpkg-dev)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]} (waiting up to ${lock_timeout} s for another install's package lock)"
update_lists
install_packages "${missing[@]}"
