#!/usr/bin/env bash
# Makes the release packages from what the builds already hold, into dist/:
#   VrkLightning-<version>-windows-x64.zip      for VJs: the DLL the Windows checks passed,
#                                                INSTALL.txt and the third-party notices
#   VrkLightning-<version>-linux-x86_64.tar.gz  for FFGL developers: VrkLightning.so, vrkhost,
#                                                README.txt and the notices of what they use
# <version> is the plugin's: project() in CMakeLists.txt, read from the Linux build's cache.
#   scripts/package.sh
# Needs build/ (plugins/VrkLightning.so, bin/vrkhost) and, unless VRK_SKIP_WINDOWS is set,
# build-win/tested/VrkLightning.dll, the copy scripts/test-windows.sh keeps of the DLL it passed:
# only that DLL is released. The notices come from the machine's Debian packages (the sources
# the builds compiled and linked). Packs with `cmake -E tar`, which writes zip and gzip.
# Environment: VRK_LINUX_BUILD_DIR (build), VRK_WIN_BUILD_DIR (build-win), VRK_DIST_DIR (dist).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux=${VRK_LINUX_BUILD_DIR:-$root/build}
win=${VRK_WIN_BUILD_DIR:-$root/build-win}
dist=${VRK_DIST_DIR:-$root/dist}

die() { echo "package: error: $*" >&2; exit 1; }

project_version() {
    sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt" 2>/dev/null
}

version=$(project_version "$linux")
[[ -n "$version" ]] || die "no Linux build in $linux (configure and build it first)"
for f in plugins/VrkLightning.so bin/vrkhost; do
    [[ -f "$linux/$f" ]] || die "the Linux build has no $f"
done
windows=1
[[ -n "${VRK_SKIP_WINDOWS:-}" ]] && windows=0
tested_dll=$win/tested/VrkLightning.dll
if ((windows)); then
    [[ -f "$tested_dll" ]] || die "no $tested_dll: scripts/test-windows.sh keeps it once its checks pass"
    win_version=$(project_version "$win")
    [[ "$win_version" == "$version" ]] ||
        die "the Windows build is of version '$win_version', the Linux build of $version: build both from one tree"
fi

# Debian's copyright file of each third-party part, as "file:package:what it is". GLEW is in
# both packages (linked into the DLL, loaded by the .so and vrkhost); the GCC and MinGW-w64
# runtimes are linked into the DLL alone (the Linux binaries use the system's), so only the zip
# carries them, and a Linux-only machine needs no MinGW to make the tarball.
glew_notice="GLEW.txt:libglew-dev:GLEW, the OpenGL Extension Wrangler"
windows_notices=(
    "$glew_notice: linked into VrkLightning.dll"
    "GCC-runtime.txt:gcc-mingw-w64-base:GCC's runtime (libgcc, libstdc++), under the GCC Runtime Library Exception: linked into VrkLightning.dll"
    "MinGW-w64-runtime.txt:mingw-w64-x86-64-dev:the MinGW-w64 C runtime and winpthreads: linked into VrkLightning.dll"
)
linux_notices=("$glew_notice: VrkLightning.so and vrkhost use the system's")

stage=$(mktemp -d "${TMPDIR:-/tmp}/vrk-package.XXXXXX")
trap 'rm -rf "$stage"' EXIT

# write_notices <folder> <entry>...: notices/<file> and THIRD-PARTY-NOTICES.txt, their index.
write_notices() {
    local folder=$1 entry file pkg what
    shift
    mkdir -p "$folder/notices"
    {
        echo "Third-party code in this package of Vrk Lightning $version"
        echo
        for entry in "$@"; do
            IFS=: read -r file pkg what <<<"$entry"
            echo "notices/$file"
            echo "    $what."
            echo "    (Debian's /usr/share/doc/$pkg/copyright)"
        done
    } >"$folder/THIRD-PARTY-NOTICES.txt"
    for entry in "$@"; do
        IFS=: read -r file pkg what <<<"$entry"
        [[ -f "/usr/share/doc/$pkg/copyright" ]] ||
            die "/usr/share/doc/$pkg/copyright is missing: install Debian's $pkg (scripts/install-deps.sh windows)"
        cp "/usr/share/doc/$pkg/copyright" "$folder/notices/$file"
    done
}

underline() { printf '%*s\n' "${#1}" '' | tr ' ' '='; }

# pack <archive> <cmake -E tar mode> [options...]: the staged folder named like the archive, as
# its one top-level entry.
pack() {
    local archive=$1 mode=$2 name
    shift 2
    name=$(basename "$archive")
    name=${name%.zip}
    name=${name%.tar.gz}
    rm -f "$archive"
    (cd "$stage" && cmake -E tar "$mode" "$archive" "$@" -- "$name")
    echo "package: $archive ($(stat -c %s "$archive") bytes)"
}

mkdir -p "$dist"
dist=$(cd "$dist" && pwd)  # the archives are written from the staging folder
if ((!windows)) && [[ -f "$dist/VrkLightning-$version-windows-x64.zip" ]]; then
    # An earlier run's zip would pass for this tree's; only a tested DLL is released.
    rm -f "$dist/VrkLightning-$version-windows-x64.zip"
    echo "package: removed the earlier $dist/VrkLightning-$version-windows-x64.zip (VRK_SKIP_WINDOWS)"
fi

if ((windows)); then
    name=VrkLightning-$version-windows-x64
    folder=$stage/$name
    mkdir -p "$folder"
    cp "$tested_dll" "$folder/VrkLightning.dll"
    write_notices "$folder" "${windows_notices[@]}"
    title="Vrk Lightning $version for 64-bit Windows"
    cat >"$folder/INSTALL.txt" <<EOF
$title
$(underline "$title")

An FFGL 2.1 video effect: jagged, flickering lightning bolts over a warm-graded copy of
your clip, starting at the performer it finds in the picture.

Files
-----
VrkLightning.dll          the effect
INSTALL.txt               this file
THIRD-PARTY-NOTICES.txt   what third-party code the effect contains, and its licences
notices/GLEW.txt, notices/GCC-runtime.txt, notices/MinGW-w64-runtime.txt
                          those licences

Needs 64-bit Windows 10 or later, a host that loads FFGL 2.1 plugins, and a graphics card with
OpenGL 4.1. Nothing else: the DLL carries its own runtime.

Install
-------
1. Quit the host.
2. Copy VrkLightning.dll into a folder the host loads FFGL plugins from:
   - Resolume Avenue and Arena: the "Extra Effects" folder in your Documents folder
     (Documents\\Resolume Arena\\Extra Effects, or Documents\\Resolume Avenue\\Extra Effects),
     or any folder you add to the video plugin folders in the preferences (Video tab).
   - Other FFGL hosts: the FFGL or plugin folder named in the host's preferences or manual.
   Keep the DLL's name; only the DLL is needed there.
3. Start the host. Hosts read their plugin folders when they start.

Did it load?
------------
- "Vrk Lightning" is in the host's effect list (in Resolume: the Effects browser; type "Vrk"
  in its search field). A missing entry means the host did not read that folder, or it is a
  32-bit host: this DLL is for 64-bit hosts.
- Put it on a clip with a performer in it. For about a dozen frames the clip shows unchanged
  while the effect prepares its GPU programs, then the bolts appear.
- The parameters come in groups: Tracking, Bolts, Colour, Motion, 3D, Output, Debris and Person.
- If a GPU program fails to build, the effect says so in the host's log, as a line starting
  with "Vertex Shader error:", "Geometry Shader error:" or "Fragment Shader error:" (the
  passes it could build keep working).
- Footage without an alpha key: set Mask Source to "Luma Key" (a performer brighter than the
  background) or Blob Source to "Motion", so the bolts find the performer.
EOF
    pack "$dist/$name.zip" cf --format=zip
fi

name=VrkLightning-$version-linux-x86_64
folder=$stage/$name
mkdir -p "$folder"
cp "$linux/plugins/VrkLightning.so" "$linux/bin/vrkhost" "$folder/"
write_notices "$folder" "${linux_notices[@]}"
host_version=$("$linux/bin/vrkhost" --version)
title="Vrk Lightning $version for 64-bit Linux, with $host_version"
cat >"$folder/README.txt" <<EOF
$title
$(underline "$title")

VrkLightning.so   the FFGL 2.1 effect, built from the same sources as the Windows DLL
vrkhost           a headless FFGL 2.1 host: loads any FFGL plugin (effect, source or mixer),
                  renders clips through it and checks it against the host contract
THIRD-PARTY-NOTICES.txt, notices/   third-party licences

Needs 64-bit Linux with OpenGL 4.1 through EGL (Mesa's llvmpipe will do, no display needed) and,
on Debian 12 or Ubuntu 22.04 and later: libglew2.2 libegl1 libopengl0 libpng16-16, plus ffmpeg
for video files in and out.

  ./vrkhost info VrkLightning.so              identity, parameters with their groups
  ./vrkhost render VrkLightning.so --frames 60 --out shots
                                              the built-in clip through the effect, as PNGs
  ./vrkhost render VrkLightning.so dance.mp4 --out dance_fx.mp4
  ./vrkhost check my_plugin.so                any FFGL 2.1 plugin: one line per rule
  ./vrkhost --version

Every command shows what a plugin sends to the host's log (SetLogCallback), marked
"plugin log", with the call it came from. ./vrkhost --help lists all options.
EOF
chmod 755 "$folder/vrkhost"
pack "$dist/$name.tar.gz" czf
