# shellcheck shell=bash
# Sourced by the GPU view's scripts: the helpers built into the cache, and the two drivers.
#   counting COMMAND...    runs COMMAND on Mesa's llvmpipe (which counts fragments shaded)
#   intel GPU COMMAND...   runs COMMAND on Mesa's Intel driver for GPU (tgl, skl, ...), nothing
#                          rendered: every ioctl is answered by the no-op shim
#   gen_label GPU          "Gen12 (tgl)", "Gen9 (skl)"
# Sets: gpu_view_tools (the folder of draw_trace.so, compile_programs, trace_check).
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
# The shader cache stays off: a program found there is not compiled, and prints nothing.
intel() {
  local gpu=$1
  shift
  env LD_PRELOAD="$gpu_view_mesa/libintel_noop_drm_shim.so" INTEL_STUB_GPU_PLATFORM="$gpu" \
    LD_LIBRARY_PATH="$gpu_view_lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" LIBGL_DRIVERS_PATH="$gpu_view_lib/dri" \
    __EGL_VENDOR_LIBRARY_FILENAMES="$gpu_view_mesa/install/share/glvnd/egl_vendor.d/50_mesa.json" \
    MESA_SHADER_CACHE_DISABLE=true "$@"
}
gen_label() {
  case $1 in tgl) echo "Gen12 (tgl)" ;; skl) echo "Gen9 (skl)" ;; *) echo "$1" ;; esac
}
