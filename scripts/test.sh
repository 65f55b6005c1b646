#!/usr/bin/env bash
# Builds everything and runs every test: the Linux suite on a real (Mesa) GL context, the
# context-free tests again under AddressSanitizer and UBSan, and the Windows DLL under Wine.
#   scripts/test.sh              all of it
#   VRK_SKIP_WINDOWS=1 scripts/test.sh   Linux only (a quicker local loop)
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

echo "== plugMain fuzzing without a GL context (a short run; README has the long one)"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRK_BUILD_FUZZERS=ON \
      -DVRK_SANITIZE=address,undefined -DVRK_BUILD_TESTS=OFF -DVRK_BUILD_BENCH=OFF -DVRK_BUILD_HEADLESS=OFF >/dev/null
cmake --build build-fuzz --target plugmain_fuzzer
fuzz_corpus=$(mktemp -d)
trap 'rm -rf "$fuzz_corpus"' EXIT
cp fuzz/corpus/plugmain/* "$fuzz_corpus/"
build-fuzz/fuzz/plugmain_fuzzer -runs=20000 -max_len=1024 -seed=1 "$fuzz_corpus" 2>&1 | tail -n 2

if [[ -z "${VRK_SKIP_WINDOWS:-}" && -x scripts/test-windows.sh ]]; then
    echo "== Windows DLL"
    scripts/test-windows.sh
fi
