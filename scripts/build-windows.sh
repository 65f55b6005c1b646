#!/usr/bin/env bash
# Cross-builds the 64-bit Windows plugin DLL and headless host with MinGW-w64.
#   scripts/build-windows.sh [arguments for cmake --build, e.g. --target VrkLightning]
# Output: build-win/plugins/VrkLightning.dll, build-win/bin/vrkhost.exe and the Wine checks
# (build-win/bin/diagnostics_check.exe).
# Environment: VRK_WIN_BUILD_DIR (default build-win), VRK_WIN_DEPS_DIR (default <build>/deps),
# where GLEW, zlib and libpng are fetched as Debian source packages and built once as static
# MinGW libraries. Another install holding apt's locks is waited for, as scripts/install-deps.sh
# says (VRK_APT_LOCK_TIMEOUT).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VRK_WIN_BUILD_DIR:-$root/build-win}
deps=${VRK_WIN_DEPS_DIR:-$build/deps}
prefix=$deps/prefix
triple=x86_64-w64-mingw32

SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO="sudo"

log() { echo "build-windows: $*" >&2; }
die() { echo "build-windows: error: $*" >&2; exit 1; }

# Adds deb-src twins of the machine's own Debian entries for its release, so `apt-get source`
# fetches the libraries at the versions the distribution ships.
ensure_deb_src() {
    [[ -n "$(apt-cache showsrc glew 2>/dev/null)" ]] && return 0
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [[ -n "$codename" ]] || die "cannot tell the Debian release from /etc/os-release"

    local tmp
    tmp=$(mktemp -d)
    # deb822 stanzas: keep those that are enabled, carry binary packages and name this release.
    shopt -s nullglob
    local sources=(/etc/apt/sources.list.d/*.sources)
    local lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list)
    shopt -u nullglob
    if ((${#sources[@]})); then
        awk -v rel="$codename" '
            function flush() {
                if (n && deb && enabled && suite_ok) {
                    print "Types: deb-src"
                    for (i = 1; i <= n; i++) print lines[i]
                    print ""
                }
                n = 0; deb = 0; enabled = 1; suite_ok = 0
            }
            BEGIN { n = 0; deb = 0; enabled = 1; suite_ok = 0 }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            /^Types:/ { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1; next }
            /^Enabled:/ { if (tolower($2) == "no") enabled = 0 }
            /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == rel || index($i, rel "-") == 1) suite_ok = 1 }
            { lines[++n] = $0 }
            END { flush() }
        ' "${sources[@]}" >"$tmp/vrk-deb-src.sources"
    fi
    local f
    for f in "${lists[@]}"; do
        [[ -f "$f" && "$f" != */vrk-deb-src.list ]] || continue
        awk -v rel="$codename" '
            $1 == "deb" {
                # The suite is the field after the URI; options in [...] may precede the URI.
                i = 2
                if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
                s = $(i + 1)
                if (s == rel || index(s, rel "-") == 1) { $1 = "deb-src"; print }
            }' "$f"
    done >"$tmp/vrk-deb-src.list"

    [[ -s "$tmp/vrk-deb-src.sources" || -s "$tmp/vrk-deb-src.list" ]] ||
        die "no Debian '$codename' entries in /etc/apt to derive deb-src lines from"
    for f in vrk-deb-src.sources vrk-deb-src.list; do
        if [[ -s "$tmp/$f" ]]; then
            $SUDO install -m 0644 "$tmp/$f" "/etc/apt/sources.list.d/$f"
            log "added /etc/apt/sources.list.d/$f"
        fi
    done
    rm -rf "$tmp"
    # Waits, bounded, for another install that holds apt's lists lock.
    bash "$root/scripts/install-deps.sh" update
    [[ -n "$(apt-cache showsrc glew 2>/dev/null)" ]] || die "apt still knows no source package 'glew'"
}

# Fetches Debian's source package $1 (the release's own version, not a later security update
# whose source may be missing from the mirror) into $deps/src and prints its unpacked folder.
# `apt-get source` takes none of apt's locks, so another install does not stop it.
fetch_source() {
    local pkg=$1 codename dir
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    dir="$deps/src/$pkg"
    rm -rf "$dir"
    mkdir -p "$dir"
    log "fetching Debian's source package $pkg"
    (cd "$dir" && apt-get source -qq "$pkg/$codename" >/dev/null 2>"$dir/apt-source.log") ||
        { cat "$dir/apt-source.log" >&2; die "apt-get source $pkg/$codename failed"; }
    find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1
}

cc=$triple-gcc-posix
ar=$triple-ar

# compile_c <source dir> [flags...] -- <stems...>: <dir>/<stem>.c -> <dir>/obj/<stem>.o, on all cores.
compile_c() {
    local src=$1 flags=()
    shift
    while [[ $1 != -- ]]; do flags+=("$1"); shift; done
    shift
    mkdir -p "$src/obj"
    printf '%s\n' "$@" | xargs -P "$(nproc)" -I{} "$cc" -O2 "${flags[@]}" -c "$src/{}.c" -o "$src/obj/{}.o"
}

# Static MinGW libraries in one prefix ($prefix/include, $prefix/lib). Each library is built once;
# its stamp is written last, so an interrupted build is redone on the next run.
build_glew() {
    local src
    src=$(fetch_source glew)
    [[ -f "$src/src/glew.c" && -f "$src/include/GL/glew.h" ]] || die "GLEW's source has no src/glew.c"
    mkdir -p "$prefix/include/GL" "$prefix/lib"
    cp "$src"/include/GL/*.h "$prefix/include/GL/"
    "$cc" -DGLEW_STATIC -O2 -I"$src/include" -c "$src/src/glew.c" -o "$src/glew.o"
    rm -f "$prefix/lib/libglew32s.a"
    "$ar" rcs "$prefix/lib/libglew32s.a" "$src/glew.o"
}

# zlib and libpng: the headless host writes its frames as PNG.
build_zlib() {
    local src
    src=$(fetch_source zlib)
    mkdir -p "$src/obj" "$prefix/include" "$prefix/lib"
    compile_c "$src" -- adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
        inflate inftrees trees uncompr zutil
    cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
    rm -f "$prefix/lib/libz.a"
    "$ar" rcs "$prefix/lib/libz.a" "$src"/obj/*.o
}

build_libpng() {
    local src
    src=$(fetch_source libpng1.6)
    cp "$src/scripts/pnglibconf.h.prebuilt" "$src/pnglibconf.h"
    mkdir -p "$src/obj" "$prefix/include" "$prefix/lib"
    compile_c "$src" -I"$src" -I"$prefix/include" -- png pngerror pngget pngmem pngpread pngread pngrio \
        pngrtran pngrutil pngset pngtrans pngwio pngwrite pngwtran pngwutil
    cp "$src/png.h" "$src/pngconf.h" "$src/pnglibconf.h" "$prefix/include/"
    rm -f "$prefix/lib/libpng16.a"
    "$ar" rcs "$prefix/lib/libpng16.a" "$src"/obj/*.o
}

prepare_libraries() {
    local lib start
    for lib in glew zlib libpng; do
        [[ -f "$prefix/.built-$lib" ]] && continue
        start=$SECONDS
        ensure_deb_src
        "build_$lib"
        touch "$prefix/.built-$lib"
        log "$lib ready in $prefix ($((SECONDS - start)) s)"
    done
}

bash "$root/scripts/install-deps.sh" windows
prepare_libraries

# Linker flags from the toolchain reach only a new cache: start afresh when it changed.
fresh=()
if [[ -f "$build/CMakeCache.txt" && "$root/cmake/mingw-w64.cmake" -nt "$build/CMakeCache.txt" ]]; then
    fresh=(--fresh)
fi
cmake "${fresh[@]}" -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DVRK_BUILD_TESTS=OFF -DVRK_BUILD_BENCH=OFF -DVRK_BUILD_WINDOWS_CHECKS=ON \
    -DCMAKE_PREFIX_PATH="$prefix"
cmake --build "$build" "$@"

if [[ $# -eq 0 ]]; then
    for out in plugins/VrkLightning.dll bin/vrkhost.exe bin/diagnostics_check.exe; do
        [[ -f "$build/$out" ]] || die "the build did not produce $build/$out"
        log "built $build/$out"
    done
fi
