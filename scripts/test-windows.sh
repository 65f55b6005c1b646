#!/usr/bin/env bash
# The Windows checks: cross-builds the DLL and host, inspects what the DLL exports and imports,
# then runs the Windows host under Wine on a private Xvfb display and compares its frames with
# the Linux build's frames of the same plugin, runs the host's conformance check (instance cycles
# with live GL objects and memory counted), a build error's way into the host's log and the
# performance log's Windows checks. When every check passes, the DLL they ran is kept as
# build-win/tested/VrkLightning.dll, the one scripts/package.sh releases.
#   scripts/test-windows.sh
# The reference frames come from the Linux build in build/ (bin/vrkhost, plugins/VrkLightning.so),
# whose two targets are brought up to date first (configured with defaults if build/ is new).
# Environment:
#   VRK_WIN_SKIP_BUILD=1           use build-win/ and build/ as they are
#   VRK_WIN_BUILD_DIR, VRK_LINUX_BUILD_DIR   default build-win, build
#   VRK_WIN_FRAMES (48, every VRK_WIN_EVERY=6th saved: 1.6 s of the clip at 30 fps),
#   VRK_WIN_TOLERANCE (8 of 255 per channel),
#   VRK_WIN_MAX_BAD_FRACTION (0.0005 of the pixels may exceed it)
# Frames and, on failure, diff images stay in build-win/test-frames/. Exits non-zero on failure.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
win=${VRK_WIN_BUILD_DIR:-$root/build-win}
linux=${VRK_LINUX_BUILD_DIR:-$root/build}
frames=${VRK_WIN_FRAMES:-48}
every=${VRK_WIN_EVERY:-6}
size=640x360
tolerance=${VRK_WIN_TOLERANCE:-8}
max_bad=${VRK_WIN_MAX_BAD_FRACTION:-0.0005}

dll=$win/plugins/VrkLightning.dll
broken_dll=$win/plugins/VrkBroken.dll
tested_dll=$win/tested/VrkLightning.dll
host_exe=$win/bin/vrkhost.exe
linux_plugin=$linux/plugins/VrkLightning.so
linux_host=$linux/bin/vrkhost
out=$win/test-frames

# Both renders must see the same effect time for the same frame: the demo clock follows the
# host's frame times instead of each machine's wall clock. A manual origin keeps the bolts
# independent of when the blob read-back happens to arrive on each side.
export FX_DEMO_CLOCK=1
render_args=(--size "$size" --frames "$frames" --every "$every" --param Origin=Manual)

# shellcheck source-path=SCRIPTDIR/..
source "$root/tests/windows/wine-session.sh"
trap wine_session_stop EXIT

passed=0
failed=0
failures=()
pass() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); failures+=("$*"); }
finish() {
    if ((failed == 0)); then
        echo "test-windows: PASS"
    else
        local joined
        joined=$(printf '%s; ' "${failures[@]}")
        echo "test-windows: FAIL (${joined%; })"
    fi
    echo "windows: $passed passed, $failed failed"
    exit $((failed == 0 ? 0 : 1))
}

echo "== build"
if [[ "${VRK_WIN_SKIP_BUILD:-0}" != 1 ]]; then
    if ! bash "$root/scripts/build-windows.sh"; then
        fail "windows build"
        finish
    fi
fi
# A failed run must not leave an earlier run's DLL to be released; the one these checks run is
# kept at the end only if it is still the same file.
rm -f "$tested_dll"
for f in "$dll" "$host_exe" "$broken_dll"; do
    [[ -f "$f" ]] || fail "missing $f"
done
((failed == 0)) || finish
pass "windows build$([[ "${VRK_WIN_SKIP_BUILD:-0}" == 1 ]] && echo " (reused)")"
dll_checksum=$(sha256sum "$dll" | cut -d' ' -f1)

echo "== exports and imports"
if bash "$root/tests/windows/check-pe.sh" --exports plugMain,SetLogCallback "$dll"; then
    pass "DLL exports and imports"
else
    fail "DLL exports and imports"
fi
if bash "$root/tests/windows/check-pe.sh" "$host_exe"; then
    pass "host imports"
else
    fail "host imports"
fi

echo "== comparison tool"
compare=$win/tools/png_compare
compare_src=$root/tests/windows/png_compare.cpp
if [[ ! -x "$compare" || "$compare_src" -nt "$compare" ]]; then
    mkdir -p "$(dirname "$compare")"
    g++ -std=c++20 -O2 -Wall -Wextra -o "$compare" "$compare_src" -lpng || { fail "building png_compare"; finish; }
fi

echo "== reference frames from the Linux build"
rm -rf "$out"
mkdir -p "$out/linux" "$out/windows"
linux_ok=1
# A stale Linux build would compare today's DLL with yesterday's plugin: bring both targets up
# to date from the same sources first.
if [[ "${VRK_WIN_SKIP_BUILD:-0}" != 1 ]]; then
    if [[ ! -f "$linux/CMakeCache.txt" ]]; then
        cmake -S "$root" -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null || linux_ok=0
    fi
    if ((linux_ok)) && ! cmake --build "$linux" --target vrkhost VrkLightning; then
        linux_ok=0
    fi
    ((linux_ok)) || fail "Linux build of vrkhost and VrkLightning"
fi
for f in "$linux_host" "$linux_plugin"; do
    [[ -f "$f" ]] || { fail "missing $f"; linux_ok=0; }
done
if ((linux_ok)); then
    "$linux_host" info "$linux_plugin" >"$out/linux/info.txt" ||
        { fail "Linux host: info"; cat "$out/linux/info.txt"; linux_ok=0; }
fi
if ((linux_ok)); then
    "$linux_host" render "$linux_plugin" "${render_args[@]}" --out "$out/linux" ||
        { fail "Linux host: render"; linux_ok=0; }
fi

echo "== Wine"
wine_start=$SECONDS
if ! wine_session_start; then
    fail "starting Xvfb and Wine"
    finish
fi
echo "Wine prefix ready in $((SECONDS - wine_start)) s on display $DISPLAY"

if wine_run 120 "$host_exe" info "$(wine_path "$dll")" >"$out/windows/info.txt"; then
    sed -i 's/\r$//' "$out/windows/info.txt"
    cat "$out/windows/info.txt"
    if ((linux_ok)); then
        # Same plugin, same answers: only the file's path and the context's platform may differ.
        normalise() {
            # Through the environment: awk -v would read the backslashes of a Windows path as escapes.
            VRK_PLUGIN_PATH="$2" awk '{
                path = ENVIRON["VRK_PLUGIN_PATH"]
                while ((i = index($0, path)) > 0) $0 = substr($0, 1, i - 1) "<plugin>" substr($0, i + length(path))
                print
            }' "$1" | sed 's/\b[EW]GL\b/<platform>/g'
        }
        if diff -u <(normalise "$out/linux/info.txt" "$linux_plugin") \
                   <(normalise "$out/windows/info.txt" "$(wine_path "$dll")"); then
            pass "info under Wine matches Linux"
        else
            fail "info under Wine differs from Linux"
        fi
    else
        pass "info under Wine"
    fi
else
    cat "$out/windows/info.txt"
    fail "info under Wine"
fi

if wine_run 600 "$host_exe" render "$(wine_path "$dll")" "${render_args[@]}" \
        --out "$(wine_path "$out/windows")"; then
    pass "render under Wine"
    if ((linux_ok)); then
        # The info dumps are not frames; png_compare only looks at *.png.
        if "$compare" --tolerance "$tolerance" --max-bad-fraction "$max_bad" --diff-dir "$out/diff" \
                "$out/linux" "$out/windows"; then
            pass "frames match the Linux build"
        else
            fail "frames differ from the Linux build (see $out/diff)"
        fi
    fi
else
    fail "render under Wine"
fi

echo "== conformance check under Wine"
# Function codes, parameter table, state contract and 100 instance cycles counted for live GL
# objects and memory growth, on WGL; a wide picture keeps its analysis fields small.
if wine_run 600 "$host_exe" check "$(wine_path "$dll")" --size 160x30 --frames 10 >"$out/windows/check.txt" 2>&1; then
    sed -i 's/\r$//' "$out/windows/check.txt"
    pass "conformance check under Wine ($(grep -m1 'live GL objects' "$out/windows/check.txt" | sed 's/^ *ok *//'))"
else
    sed -i 's/\r$//' "$out/windows/check.txt"
    grep -v '^  ok' "$out/windows/check.txt"
    fail "conformance check under Wine"
fi

echo "== the host's log under Wine"
# A plugin whose program does not compile refuses its instance; the build error, with its
# prefix, reaches the log function vrkhost.exe gave the DLL.
wine_run 120 "$host_exe" info "$(wine_path "$broken_dll")" >"$out/windows/host-log.txt" 2>&1
sed -i 's/\r$//' "$out/windows/host-log.txt"
if grep -q '^plugin log (instantiate (18)): Fragment Shader error: ' "$out/windows/host-log.txt" &&
        grep -q 'undefinedProbeValue' "$out/windows/host-log.txt"; then
    pass "a build error reaches the host's log"
else
    cat "$out/windows/host-log.txt"
    fail "the host's log under Wine has no build error"
fi

echo "== performance-log paths under Wine"
# UTF-8 to UTF-16 with the ANSI fallback, the shell's Documents folder, the candidate folders
# and a line appended through wide-path calls (tests/windows/diagnostics_check.cpp).
diag_exe=$win/bin/diagnostics_check.exe
if [[ ! -f "$diag_exe" ]]; then
    fail "missing $diag_exe"
elif wine_run 120 "$diag_exe" >"$out/windows/diagnostics.txt" 2>&1; then
    sed -i 's/\r$//' "$out/windows/diagnostics.txt"
    pass "performance-log paths under Wine ($(tail -n1 "$out/windows/diagnostics.txt"))"
else
    sed -i 's/\r$//' "$out/windows/diagnostics.txt"
    grep -v '^ok:' "$out/windows/diagnostics.txt"
    fail "performance-log paths under Wine"
fi

if ((failed == 0)); then
    if [[ "$(sha256sum "$dll" | cut -d' ' -f1)" == "$dll_checksum" ]]; then
        mkdir -p "$(dirname "$tested_dll")"
        cp "$dll" "$tested_dll"
        pass "kept the DLL these checks ran as $tested_dll"
    else
        fail "$dll changed while the checks ran"
    fi
fi
finish
