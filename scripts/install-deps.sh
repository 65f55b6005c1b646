#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, only when some are missing.
#   scripts/install-deps.sh            packages for the Linux build, tests and benchmarks
#   scripts/install-deps.sh windows    also the MinGW cross-compiler, Wine and Xvfb
set -euo pipefail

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

echo "Installing: ${missing[*]}"
SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
