#!/usr/bin/env bash
# Checks the release packages scripts/package.sh made, as their users get them.
#   tests/packages/check-packages.sh
# Linux tarball: unpacked into a folder outside the build tree, its vrkhost says its version and
# loads its VrkLightning.so (the Linux build's, byte for byte) run from there, with no library
# path set, and the plugin reports the version the package is named after.
# Windows zip (not with VRK_SKIP_WINDOWS): its VrkLightning.dll is byte for byte the DLL
# scripts/test-windows.sh passed, every file INSTALL.txt names is in it, and it carries the
# tarball's notices too.
# Environment: VRK_LINUX_BUILD_DIR (build), VRK_WIN_BUILD_DIR (build-win), VRK_DIST_DIR (dist).
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
linux=${VRK_LINUX_BUILD_DIR:-$root/build}
win=${VRK_WIN_BUILD_DIR:-$root/build-win}
dist=${VRK_DIST_DIR:-$root/dist}

failed=0
pass() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failed=1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux/CMakeCache.txt" 2>/dev/null)
[[ -n "$version" ]] || { echo "FAIL: no Linux build in $linux"; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vrk-packages.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
case "$scratch" in "$root"/*) echo "FAIL: the scratch folder $scratch is inside the tree"; exit 1 ;; esac

# unpack <archive> <folder>: prints nothing, fails when cmake cannot read it.
unpack() { mkdir -p "$2" && (cd "$2" && cmake -E tar xf "$1" >/dev/null); }

echo "== Linux package"
name=VrkLightning-$version-linux-x86_64
tarball=$dist/$name.tar.gz
if [[ ! -f "$tarball" ]]; then
    fail "missing $tarball"
elif ! unpack "$tarball" "$scratch/linux"; then
    fail "$tarball does not unpack"
else
    top=$scratch/linux/$name
    for f in VrkLightning.so vrkhost README.txt THIRD-PARTY-NOTICES.txt; do
        [[ -f "$top/$f" ]] || fail "$name has no $f"
    done
    cmp -s "$top/VrkLightning.so" "$linux/plugins/VrkLightning.so" && pass "VrkLightning.so is the tested build's" ||
        fail "VrkLightning.so differs from $linux/plugins/VrkLightning.so"
    host_version=$(cd "$scratch" && env -u LD_LIBRARY_PATH "$top/vrkhost" --version)
    [[ "$host_version" =~ ^vrkhost\ [0-9]+\.[0-9]+$ ]] && pass "packed $host_version runs" ||
        fail "packed vrkhost --version says '$host_version'"
    grep -qF "$host_version" "$top/README.txt" || fail "README.txt does not name $host_version"
    # From the unpacked folder, by relative paths: nothing of the build tree takes part.
    info=$(cd "$top" && env -u LD_LIBRARY_PATH ./vrkhost info ./VrkLightning.so --size 64x36 2>&1)
    status=$?
    if ((status == 0)) && grep -q '^name:        Vrk Lightning$' <<<"$info" &&
            grep -q "^version:     $version\$" <<<"$info" && grep -q '^parameters:  30$' <<<"$info" &&
            grep -qE '^0 +Blob_Source +Blob Source +Tracking ' <<<"$info"; then
        pass "packed vrkhost loads the packed VrkLightning.so outside the build tree (version $version, groups shown)"
    else
        fail "packed vrkhost info of the packed VrkLightning.so (exit $status):"
        echo "$info"
    fi
fi

if [[ -n "${VRK_SKIP_WINDOWS:-}" ]]; then
    echo "== Windows package: skipped (VRK_SKIP_WINDOWS)"
else
    echo "== Windows package"
    name=VrkLightning-$version-windows-x64
    zip=$dist/$name.zip
    if [[ ! -f "$zip" ]]; then
        fail "missing $zip"
    elif ! unpack "$zip" "$scratch/windows"; then
        fail "$zip does not unpack"
    else
        top=$scratch/windows/$name
        listing=$(cd "$scratch/windows" && find "$name" -type f | sed "s|^$name/||" | sort)
        if cmp -s "$top/VrkLightning.dll" "$win/tested/VrkLightning.dll"; then
            pass "VrkLightning.dll is byte for byte the DLL the Windows checks passed"
        else
            fail "VrkLightning.dll differs from $win/tested/VrkLightning.dll, the DLL the Windows checks passed"
        fi
        if [[ -f "$top/INSTALL.txt" ]]; then
            named=$(grep -oE '[A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)*\.(dll|txt)' "$top/INSTALL.txt" | sort -u)
            missing=$(comm -23 <(echo "$named") <(echo "$listing"))
            [[ -z "$missing" ]] && pass "every file INSTALL.txt names is in the zip ($(echo "$named" | wc -l) files)" ||
                fail "INSTALL.txt names files the zip lacks: $(echo "$missing" | tr '\n' ' ')"
            grep -q "Vrk Lightning $version " "$top/INSTALL.txt" || fail "INSTALL.txt does not name version $version"
        else
            fail "$name has no INSTALL.txt"
        fi
        linux_notices=$scratch/linux/VrkLightning-$version-linux-x86_64/notices
        shared=0
        for f in "$linux_notices"/*.txt; do
            [[ -f "$f" ]] || continue
            cmp -s "$f" "$top/notices/$(basename "$f")" && shared=$((shared + 1)) ||
                fail "the zip's notices/$(basename "$f") is not the Linux package's"
        done
        ((shared > 0)) && pass "the Linux package's notices are in the zip too ($shared)"
    fi
fi

for f in "$scratch"/*/*/notices/*.txt; do
    [[ -s "$f" ]] || fail "empty or missing notice $f"
done

if ((failed)); then
    echo "packages: FAIL"
    exit 1
fi
echo "packages: PASS"
