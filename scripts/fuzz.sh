#!/usr/bin/env bash
# Builds a libFuzzer target (clang, AddressSanitizer, UBSan) and runs it on a scratch copy of its
# seed corpus. Anything it finds is written to build-fuzz/findings/.
#   scripts/fuzz.sh plugmain    [libFuzzer flags...]   plugMain without a GL context
#   scripts/fuzz.sh plugmain_gl [libFuzzer flags...]   whole host sessions on a GL context
# A long run, for example: scripts/fuzz.sh plugmain -max_total_time=1800
# At the end each target prints what it did (plugMain calls; sessions, steps and frames).
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?"which target: plugmain or plugmain_gl"}
shift
case "$target" in
    plugmain) flags=(-max_len=1024) ;;
    # Each input is a whole session: long inputs from the start, not grown slowly.
    plugmain_gl) flags=(-max_len=256 -len_control=0) ;;
    *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
esac

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRK_BUILD_FUZZERS=ON \
      -DVRK_SANITIZE=address,undefined -DVRK_BUILD_TESTS=OFF -DVRK_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "${target}_fuzzer"

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp "fuzz/corpus/$target/"* "$corpus/"
mkdir -p build-fuzz/findings
# libFuzzer's progress lines ("#123 NEW ...") are left out; reports and the summary stay.
"build-fuzz/fuzz/${target}_fuzzer" "${flags[@]}" -artifact_prefix=build-fuzz/findings/ "$@" "$corpus" 2>&1 |
    grep -v '^#[0-9]'
