#!/usr/bin/env bash
# Builds Mesa 25.0.7's GL drivers for Intel (iris: Gen8 to Xe2) and AMD (radeonsi: GCN to RDNA 3.5,
# with ACO) and the two kernel no-op DRM shims, outside the repository, so that GL programs are
# compiled by those GPUs' own compilers on a machine with neither. Debian 12 (bookworm) x86-64.
# About 25 minutes on 2 cores, once; a finished build is reused.
#   build-mesa.sh            prints the folder holding install/
# VRK_GPU_VIEW_CACHE   where it goes (default ~/.cache/vrk-gpu-view); the build is in mesa25/.
# VRK_GPU_VIEW_MESA    an existing Mesa 25 install of the same layout (DIR/install/ with both shims
#                      beside libEGL_mesa.so.0) to use instead; nothing is built then.
# What it takes from Debian: the build tools and LLVM 15 from bookworm (installed); meson 1.7 and
# libdrm 2.4.123 from bookworm-backports (unpacked here, not installed: Mesa 25 needs a meson
# newer than bookworm's, radeonsi a libdrm_amdgpu >= 2.4.121, also at run time); the source is
# Mesa's release tarball as Debian's trixie source package carries it.
set -euo pipefail
version=25.0.7

if [[ -n ${VRK_GPU_VIEW_MESA:-} ]]; then
  mesa=$VRK_GPU_VIEW_MESA
else
  mesa=${VRK_GPU_VIEW_CACHE:-$HOME/.cache/vrk-gpu-view}/mesa25
fi
ready() {
  local egl
  egl=$(find -L "$mesa/install" -name libEGL_mesa.so.0 -print -quit 2>/dev/null)
  [[ -n $egl && -f $mesa/install/share/glvnd/egl_vendor.d/50_mesa.json ]] &&
    [[ -f $(dirname "$egl")/libintel_noop_drm_shim.so && -f $(dirname "$egl")/libamdgpu_noop_drm_shim.so ]] &&
    [[ -n $(find -L "$(dirname "$egl")" -maxdepth 1 -name "libgallium-25.*.so" -print -quit) ]]
}
if ready; then echo "$mesa"; exit 0; fi
[[ -n ${VRK_GPU_VIEW_MESA:-} ]] &&
  { echo "error: VRK_GPU_VIEW_MESA=$mesa holds no Mesa 25 install with the Intel and AMD shims" >&2; exit 1; }

say() { echo "build-mesa: $*" >&2; }
sudo=; [[ $(id -u) -ne 0 ]] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive
tools=(ninja-build bison flex pkgconf python3-mako python3-yaml python3-packaging python3-setuptools zlib1g-dev
       libexpat1-dev libudev-dev libelf-dev libglvnd-dev spirv-tools llvm-15-dev libclang-15-dev libclang-cpp15-dev
       libclc-15 libclc-15-dev libllvmspirvlib-15-dev xz-utils)
installed=$(dpkg-query -W -f='${Status}\n' "${tools[@]}" 2>/dev/null | grep -c '^install ok installed$' || true)
if ((installed < ${#tools[@]})); then
  say "installing build tools: ${tools[*]}"
  $sudo apt-get install -y -qq --no-install-recommends "${tools[@]}" >/dev/null ||
    { $sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends "${tools[@]}" >/dev/null; }
fi

# Apt folders of our own for the two extra suites, so the system's apt configuration stays as it is.
uri=
[[ -f /etc/apt/sources.list.d/debian.sources ]] &&
  uri=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources)
[[ -z $uri && -f /etc/apt/sources.list ]] &&
  uri=$(awk '$1 == "deb" && /debian/ { for (i = 2; i <= NF; ++i) if ($i ~ /^https?:/) { print $i; exit } }' /etc/apt/sources.list)
uri=${uri:-http://deb.debian.org/debian}
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
suite_apt() {  # NAME LINE: apt-get options for a one-line source list of our own
  local dir=$mesa/apt/$1
  mkdir -p "$dir/lists/partial"
  echo "$2" >"$dir/sources.list"
  echo -o Dir::Etc::sourcelist="$dir/sources.list" -o Dir::Etc::sourceparts=- -o Dir::State::Lists="$dir/lists" \
    -o APT::Sandbox::User=root
}

deps=$mesa/deps
libs=$deps/root/usr/lib/x86_64-linux-gnu
if [[ ! -x $deps/meson.py ]]; then
  say "fetching meson and libdrm from bookworm-backports"
  read -r -a backports <<<"$(suite_apt backports "deb [signed-by=$keyring] $uri bookworm-backports main")"
  apt-get "${backports[@]}" update -qq
  rm -rf "$deps" && mkdir -p "$deps/debs"
  (cd "$deps/debs" && apt-get "${backports[@]}" download -qq meson/bookworm-backports libdrm-dev/bookworm-backports \
    libdrm2/bookworm-backports libdrm-amdgpu1/bookworm-backports libdrm-common/bookworm-backports)
  for deb in "$deps"/debs/*.deb; do dpkg -x "$deb" "$deps/root"; done
  # libdrm-dev's pkg-config files name libraries of packages not fetched, which Mesa does not use.
  rm -f "$libs"/libdrm_{intel,nouveau,radeon}* "$libs"/pkgconfig/libdrm_{intel,nouveau,radeon}.pc
  sed -i "s|^prefix=/usr\$|prefix=$deps/root/usr|" "$libs"/pkgconfig/*.pc
  cat >"$deps/meson.py" <<EOF
#!/usr/bin/python3
import sys
sys.path.insert(0, '$deps/root/usr/lib/python3/dist-packages')
from mesonbuild.mesonmain import main
sys.exit(main())
EOF
  chmod +x "$deps/meson.py"
  printf "[binaries]\nllvm-config = '/usr/bin/llvm-config-15'\npython = '/usr/bin/python3'\n" >"$deps/native.ini"
fi

tarball=$mesa/mesa_$version.orig.tar.xz
if [[ ! -f $tarball ]]; then
  say "fetching Mesa $version's source from Debian's trixie source package"
  read -r -a trixie <<<"$(suite_apt trixie "deb-src [signed-by=$keyring] $uri trixie main")"
  apt-get "${trixie[@]}" update -qq
  # Judged by the tarball it leaves: the other files of the source package are not needed.
  (cd "$mesa" && { apt-get "${trixie[@]}" source --download-only -qq "mesa/trixie" >/dev/null || true; })
  [[ -f $tarball ]] || { echo "error: trixie's mesa source package no longer carries Mesa $version" \
    "(found: $(cd "$mesa" && ls mesa_*.orig.tar.xz 2>/dev/null))" >&2; exit 1; }
fi

say "building Mesa $version (iris, radeonsi and their no-op DRM shims; about 25 minutes on 2 cores)"
rm -rf "$mesa/src" "$mesa/build" "$mesa/install"
mkdir -p "$mesa/src"
tar -C "$mesa/src" -xJf "$tarball"
cd "$mesa/src/mesa-$version"
# The system's python3 has mako; another python3 earlier on PATH may not.
export PATH=/usr/bin:/bin:/usr/sbin:/sbin PKG_CONFIG_PATH=$libs/pkgconfig
nice -n 19 "$deps/meson.py" setup "$mesa/build" --native-file "$deps/native.ini" -Dbuildtype=release \
  -Dprefix="$mesa/install" -Dlibdir=lib/x86_64-linux-gnu \
  -Dgallium-drivers=iris,radeonsi -Dvulkan-drivers= -Dplatforms= -Dglx=disabled -Degl=enabled -Dgbm=enabled \
  -Dglvnd=enabled -Dllvm=enabled -Dshared-llvm=enabled -Dtools=drm-shim,intel -Dgles1=disabled -Dgles2=enabled \
  -Dvalgrind=disabled -Dlibunwind=disabled -Dzstd=disabled -Dgallium-va=disabled -Dgallium-vdpau=disabled \
  -Dgallium-xa=disabled -Dgallium-opencl=disabled -Dgallium-rusticl=false -Dlmsensors=disabled \
  -Dbuild-tests=false -Dvideo-codecs= -Dmicrosoft-clc=disabled >/dev/null
nice -n 19 ninja -C "$mesa/build" -j2 install >/dev/null
lib=$mesa/install/lib/x86_64-linux-gnu
for shim in libintel_noop_drm_shim.so libamdgpu_noop_drm_shim.so; do
  [[ -f $lib/$shim ]] || cp "$(find "$mesa/build" -name "$shim" -print -quit)" "$lib/"
done
cp -a "$libs"/libdrm.so.2* "$libs"/libdrm_amdgpu.so.1* "$lib/"
rm -rf "$mesa/src" "$mesa/build"
ready || { echo "error: the build finished without the drivers or the shims in $mesa/install" >&2; exit 1; }
echo "$mesa"
