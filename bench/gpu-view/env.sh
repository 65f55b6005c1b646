# shellcheck shell=bash
# Sourced by the GPU view's scripts: the helpers built into the cache, and the drivers.
#   counting COMMAND...         runs COMMAND on Mesa's llvmpipe (which counts fragments shaded)
#   compiler GPU COMMAND...     runs COMMAND on Mesa's driver for GPU (Intel: skl, tgl, mtl, lnl, ...;
#                               AMD: navi21, navi31, gfx1150, ...), nothing rendered: every ioctl is
#                               answered by the no-op shim, and the compiler prints its statistics
#   compile_for GPU OUT FILE... compile_programs on GPU's driver: OUT.map its outcomes, OUT.log the
#                               compiler's statistics (see report.py)
#   gpu_family GPU              intel or amd
#   gpu_label GPU               "Gen12 (tgl)", "RDNA 2 (navi21)", ...
# Sets: gpu_view_tools (the folder of draw_trace.so, compile_programs, trace_check), gpu_view_cache.
gpu_view_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
gpu_view_cache=${VRK_GPU_VIEW_CACHE:-$HOME/.cache/vrk-gpu-view}
gpu_view_tools=$gpu_view_cache/tools
gpu_view_mesa=$("$gpu_view_here/build-mesa.sh")
gpu_view_lib=$(dirname "$(find -L "$gpu_view_mesa/install" -name libEGL_mesa.so.0 -print -quit)")

mkdir -p "$gpu_view_tools"
gpu_view_build() {  # OUTPUT SOURCE CC-ARGUMENTS...: rebuilt when a source is newer
  local out=$gpu_view_tools/$1 src=$gpu_view_here/$2
  shift 2
  if [[ ! $out -nt $src || ! $out -nt $gpu_view_here/egl_context.h ]]; then
    cc -O2 -Wall -Wextra -o "$out" "$src" "$@"
  fi
}
gpu_view_build draw_trace.so draw_trace.c -shared -fPIC -ldl
gpu_view_build compile_programs compile_programs.c -lEGL -lOpenGL
gpu_view_build trace_check trace_check.c -lEGL -lOpenGL

# llvmpipe also on a machine with a GPU, so that counts are alike everywhere.
counting() {
  local vendor=/usr/share/glvnd/egl_vendor.d/50_mesa.json
  if [[ -f $vendor ]]; then
    env LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe __EGL_VENDOR_LIBRARY_FILENAMES=$vendor "$@"
  else
    env LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe "$@"
  fi
}

gpu_family() {
  case $1 in
    pitcairn|bonaire|stoney|polaris*|vega*|raven*|renoir|navi*|vangogh|raphael_mendocino|gfx*) echo amd ;;
    *) echo intel ;;
  esac
}
gpu_label() {
  case $1 in
    skl) echo "Gen9 (skl)" ;; tgl) echo "Gen12 (tgl)" ;; mtl) echo "Xe-LPG (mtl)" ;; lnl) echo "Xe2 (lnl)" ;;
    navi21) echo "RDNA 2 (navi21)" ;; navi31) echo "RDNA 3 (navi31)" ;; gfx1150) echo "RDNA 3.5 (gfx1150)" ;;
    *) echo "$1" ;;
  esac
}

# The shader cache stays off: a program found there is not compiled, and prints nothing.
# radeonsi: ACO as the back end (Mesa 25.0 still picks LLVM for some families), no second variant
# with the uniforms' values folded in at the first draw, and ACO's own performance estimate.
compiler() {
  local gpu=$1 family
  family=$(gpu_family "$gpu")
  shift
  local common=(LD_LIBRARY_PATH="$gpu_view_lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
                __EGL_VENDOR_LIBRARY_FILENAMES="$gpu_view_mesa/install/share/glvnd/egl_vendor.d/50_mesa.json"
                MESA_SHADER_CACHE_DISABLE=true)
  if [[ $family == amd ]]; then
    env "${common[@]}" LD_PRELOAD="$gpu_view_lib/libamdgpu_noop_drm_shim.so" AMDGPU_GPU_ID="$gpu" \
      AMD_DEBUG=ps,stats,useaco,nooptvariant ACO_DEBUG=perfinfo "$@"
  else
    env "${common[@]}" LD_PRELOAD="$gpu_view_lib/libintel_noop_drm_shim.so" INTEL_STUB_GPU_PLATFORM="$gpu" "$@"
  fi
}

compile_for() {
  local gpu=$1 out=$2
  shift 2
  compiler "$gpu" env INTEL_DEBUG=fs,vs "$gpu_view_tools/compile_programs" "$@" >"$out.map" 2>"$out.log"
}
