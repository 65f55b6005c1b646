#!/usr/bin/env bash
# Builds everything and runs every test: the Linux suite on a real (Mesa) GL context, the
# context-free tests again under AddressSanitizer and UBSan, short runs of both fuzz targets, the
# Windows DLL under Wine, then makes the release packages in dist/ and checks what is in them.
#   scripts/test.sh              all of it
#   VRK_SKIP_WINDOWS=1 scripts/test.sh   Linux only (a quicker local loop; only the Linux package)
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${VRK_SKIP_WINDOWS:-}" ]]; then scripts/install-deps.sh windows; else scripts/install-deps.sh; fi

echo "== Linux build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure --timeout 600

echo "== Context-free tests under AddressSanitizer and UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVRK_SANITIZE=address,undefined \
      -DVRK_BUILD_HEADLESS=OFF -DVRK_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan
ctest --test-dir build-asan -L nogl --output-on-failure

echo "== Fuzzing, short runs (README has the long ones)"
scripts/fuzz.sh plugmain -runs=20000 -seed=1
scripts/fuzz.sh plugmain_gl -runs=60 -seed=1 -max_total_time=300

if [[ -z "${VRK_SKIP_WINDOWS:-}" && -x scripts/test-windows.sh ]]; then
    echo "== Windows DLL"
    scripts/test-windows.sh
fi

echo "== Release packages"
scripts/package.sh
tests/packages/check-packages.sh
