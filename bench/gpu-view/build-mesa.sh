#!/usr/bin/env bash
# Builds Mesa's Intel GL driver (iris) and Intel's no-op DRM shim from Debian 12's own mesa source
# package, outside the repository, so that GL programs are compiled by Intel's real compiler on a
# machine with no Intel GPU. About 25 minutes on 2 cores; a finished build is reused.
#   build-mesa.sh            prints the folder holding install/ and the shim
# VRK_GPU_VIEW_CACHE   where it goes (default ~/.cache/vrk-gpu-view); the build is in mesa/.
# VRK_GPU_VIEW_MESA    an existing folder with the same layout (install/ and
#                      libintel_noop_drm_shim.so) to use instead; nothing is built then.
set -euo pipefail

if [[ -n ${VRK_GPU_VIEW_MESA:-} ]]; then
  mesa=$VRK_GPU_VIEW_MESA
else
  mesa=${VRK_GPU_VIEW_CACHE:-$HOME/.cache/vrk-gpu-view}/mesa
fi
ready() {
  [[ -f $mesa/libintel_noop_drm_shim.so && -f $mesa/install/share/glvnd/egl_vendor.d/50_mesa.json ]] &&
    [[ -n $(find "$mesa/install" -name iris_dri.so -print -quit) ]]
}
if ready; then echo "$mesa"; exit 0; fi
[[ -n ${VRK_GPU_VIEW_MESA:-} ]] && { echo "error: VRK_GPU_VIEW_MESA=$mesa holds no iris build" >&2; exit 1; }

say() { echo "build-mesa: $*" >&2; }
sudo=; [[ $(id -u) -ne 0 ]] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive
tools=(meson ninja-build bison flex python3-mako pkg-config dpkg-dev libdrm-dev libudev-dev libexpat1-dev
       zlib1g-dev libglvnd-dev)
installed=$(dpkg-query -W -f='${Status}\n' "${tools[@]}" 2>/dev/null | grep -c '^install ok installed$' || true)
if ((installed < ${#tools[@]})); then
  say "installing build tools: ${tools[*]}"
  $sudo apt-get install -y -qq --no-install-recommends "${tools[@]}" >/dev/null ||
    { $sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends "${tools[@]}" >/dev/null; }
fi

# Source entries made from the machine's own Debian sources, in an apt folder of our own, so
# the system's apt configuration is left as it is.
apt=$mesa/apt
mkdir -p "$apt/lists/partial" "$apt/sources" "$mesa/src"
if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
  sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$apt/sources/debian.sources"
fi
if [[ -f /etc/apt/sources.list ]]; then
  sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' /etc/apt/sources.list > "$apt/sources/debian.list"
fi
aptsrc=(-o Dir::Etc::sourcelist=/dev/null -o Dir::Etc::sourceparts="$apt/sources" -o Dir::State::Lists="$apt/lists"
        -o APT::Sandbox::User=root)

cd "$mesa/src"
tree=$(find . -maxdepth 1 -type d -name 'mesa-*' -print -quit)
if [[ -z $tree ]]; then
  say "fetching Debian's mesa source package"
  apt-get "${aptsrc[@]}" update -qq
  apt-get "${aptsrc[@]}" source mesa >/dev/null   # unpacked with Debian's patches by dpkg-source
  tree=$(find . -maxdepth 1 -type d -name 'mesa-*' -print -quit)
fi
say "building ${tree#./} (iris and the Intel no-op DRM shim; about 25 minutes on 2 cores)"
cd "$tree"
# Debian's meson runs /usr/bin/python3, which has mako; another python3 earlier on PATH may not.
export PATH=/usr/bin:$PATH
rm -rf build
meson setup build --buildtype=release --prefix="$mesa/install" --libdir=lib \
  -Dgallium-drivers=iris -Dvulkan-drivers= -Dplatforms= -Dglx=disabled -Degl=enabled -Dgbm=disabled \
  -Dglvnd=true -Dgles1=disabled -Dgles2=disabled -Dshared-glapi=enabled -Dllvm=disabled \
  -Dtools=drm-shim,intel -Dvalgrind=disabled -Dlibunwind=disabled -Dzstd=disabled -Dlmsensors=disabled \
  -Dgallium-va=disabled -Dgallium-vdpau=disabled -Dgallium-xa=disabled -Dgallium-opencl=disabled \
  -Dbuild-tests=false >/dev/null
ninja -C build install >/dev/null
cp "$(find build/src/intel/tools -name libintel_noop_drm_shim.so -print -quit)" "$mesa/"
ready || { echo "error: the build finished without the driver or the shim in $mesa" >&2; exit 1; }
echo "$mesa"
