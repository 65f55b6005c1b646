#!/usr/bin/env bash
# The GPU view: what each program of an FFGL plugin's frame costs on Intel GPUs (Gen12 and Gen9),
# on a machine without one. The plugin renders through vrkhost on llvmpipe, where every draw's
# fragments and vertices are counted (draw_trace.so); the programs it drew with are then built by
# Mesa's Intel compiler (iris under the no-op DRM shim, build-mesa.sh), whose statistics of both
# stages report.py joins with the counts into tables per program and pass, and a frame estimate.
#   bench/gpu-view/gpu-view.sh                       Vrk Lightning: defaults, Sparks, worst
#   bench/gpu-view/gpu-view.sh PLUGIN.so [--param Name=value]...
#                                                    another plugin: its defaults, or the values given
# Options: --size WxH (1920x1080), --frames N (6), --gpu LIST (tgl,skl), --passes NAME,NAME,...
# (names for the pass timers of another plugin, see draw_trace.c), --no-cpu (skip the CPU time).
# Environment: VRK_GPU_VIEW_BUILD  build folder for vrkhost and Vrk Lightning (default build)
#              VRK_GPU_VIEW_CACHE  helpers, the Mesa build and the last run (~/.cache/vrk-gpu-view)
#              VRK_GPU_VIEW_MESA   an existing Mesa iris + shim build to use (see build-mesa.sh)
# Exit status 2 when a drawn program has no statistics or no count (the tables say which).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${VRK_GPU_VIEW_BUILD:-build}
[[ $build = /* ]] || build=$root/$build

plugin='' size=1920x1080 frames=6 gpus=tgl,skl passes='' cpu=1 params=()
while (($#)); do
  case $1 in
    --size) size=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --gpu) gpus=$2; shift 2 ;;
    --passes) passes=$2; shift 2 ;;
    --param) params+=("$2"); shift 2 ;;
    --no-cpu) cpu=; shift ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "error: unknown option $1" >&2; exit 1 ;;
    *) [[ -z $plugin ]] || { echo "error: one plugin at a time" >&2; exit 1; }
       plugin=$(realpath "$1"); shift ;;
  esac
done

# The cases: Vrk Lightning's three, or the given plugin once.
ours=
if [[ -z $plugin ]]; then
  ((${#params[@]} == 0)) || { echo "error: --param needs a PLUGIN; Vrk Lightning runs its own cases" >&2; exit 1; }
  ours=1
  plugin=$build/plugins/VrkLightning.so
  passes=${passes:-stab,fields,hist,pre,state,main,blit,debris}
  case_names=(defaults Sparks worst)
  targets=(vrkhost VrkLightning)
else
  [[ -f $plugin ]] || { echo "error: no plugin $plugin" >&2; exit 1; }
  case_names=(defaults)
  ((${#params[@]})) && case_names=("${params[*]}")
  targets=(vrkhost)
fi
case_args() {  # K: sets args to case K's --param options
  local values=()
  if [[ -n $ours ]]; then
    case $1 in
      1) values=(Material=Sparks Debris=1) ;;
      2) values=(Bolts=6 Length=1.2 Glow=1 Studio_3D=1 Volume_3D=1 Material=Sparks Debris=1) ;;
    esac
  else
    values=(${params[@]+"${params[@]}"})
  fi
  args=()
  for v in ${values[@]+"${values[@]}"}; do args+=(--param "$v"); done
}

say() { echo "gpu-view: $*" >&2; }
[[ -f $build/build.ninja ]] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target "${targets[@]}" >/dev/null
vrkhost=$build/bin/vrkhost
source "$here/env.sh"

# The last run stays for a look at the programs' sources (programs/KEY.txt) and the compiler's log.
run=$gpu_view_cache/last-run
rm -rf "$run"
mkdir -p "$run/programs"
for k in "${!case_names[@]}"; do
  case_args "$k"
  mkdir -p "$run/case$k"
  say "rendering ${case_names[k]} on llvmpipe ($frames frames at $size)"
  # FX_PASS_TIMES makes Vrk Lightning open a timer query per pass: the trace files draws under them.
  counting env GPU_VIEW_TRACE="$run/case$k" FX_PASS_TIMES=1 LD_PRELOAD="$gpu_view_tools/draw_trace.so" \
    "$vrkhost" render "$plugin" --frames "$frames" --size "$size" ${args[@]+"${args[@]}"} \
    --out "$run/case$k/frames" --every "$frames" >/dev/null
  [[ -f $run/case$k/draws.txt ]] || { echo "error: the plugin drew nothing" >&2; exit 1; }
  cp "$run/case$k"/programs/*.txt "$run/programs/"
done

IFS=, read -r -a gpu_list <<<"$gpus"
for gpu in "${gpu_list[@]}"; do
  say "compiling $(find "$run/programs" -name "*.txt" | wc -l) programs for $(gen_label "$gpu")"
  intel "$gpu" env INTEL_DEBUG=fs,vs "$gpu_view_tools/compile_programs" "$run"/programs/*.txt \
    >"$run/intel-$gpu.map" 2>"$run/intel-$gpu.log"
done

status=0
for k in "${!case_names[@]}"; do
  case_args "$k"
  gens=()
  for gpu in "${gpu_list[@]}"; do gens+=(--gen "$(gen_label "$gpu")" "$run/intel-$gpu.map" "$run/intel-$gpu.log"); done
  cpu_line=
  if [[ -n $cpu ]]; then
    ms=$(intel "${gpu_list[0]}" "$vrkhost" bench "$plugin" --size "$size" --frames 300 ${args[@]+"${args[@]}"} 2>/dev/null |
      sed -n 's/^plugin .*: \([0-9.]*\) ms per frame.*/\1/p')
    cpu_line="CPU time per frame: ${ms:-?} ms, the plugin and $(gen_label "${gpu_list[0]}")'s driver with nothing rendered (vrkhost bench, 300 frames)"
  fi
  python3 "$here/report.py" --title "$(basename "$plugin" .so), ${case_names[k]}: $size, $frames frames" --frames "$frames" \
    --trace "$run/case$k" --passes "$passes" "${gens[@]}" --cpu "$cpu_line" || status=$?
done
echo "programs' sources: $run/programs/KEY*.txt (KEY: the 8 characters after each program's name)"
exit "$status"
