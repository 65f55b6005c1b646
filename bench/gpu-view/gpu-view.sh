#!/usr/bin/env bash
# The GPU view: what each program of an FFGL plugin's frame costs on Intel and AMD GPUs, on a
# machine without one. The plugin renders through vrkhost on llvmpipe, where every draw's fragments
# and vertices are counted (draw_trace.so); the programs it drew with are then built by Mesa's
# Intel and AMD compilers (under no-op DRM shims, build-mesa.sh), whose statistics report.py joins
# with the counts into tables per program and pass, and a frame estimate per GPU family.
#   bench/gpu-view/gpu-view.sh                       Vrk Lightning: defaults, Sparks, worst
#   bench/gpu-view/gpu-view.sh --plugin PATH         the same cases on another build of Vrk Lightning
#                                                    (its .so, or a build folder), with this vrkhost
#   bench/gpu-view/gpu-view.sh PLUGIN.so [--param Name=value]...
#                                                    another plugin: its defaults, or the values given
# Options: --size WxH (1920x1080); --frames N (30) rendered, of which those from --from N (25) on
# are counted (the steady frames; debris builds up over the first ones); --gpu LIST
# (skl,tgl,mtl,lnl,navi21,navi31,gfx1150); --passes NAME,NAME,... (names for the pass timers of
# another plugin, see draw_trace.c); --no-cpu (skip the CPU time).
# Environment: VRK_GPU_VIEW_BUILD  build folder for vrkhost and Vrk Lightning (default build)
#              VRK_GPU_VIEW_CACHE  helpers, the Mesa build and the last run (~/.cache/vrk-gpu-view)
#              VRK_GPU_VIEW_MESA   an existing Mesa 25 install to use (see build-mesa.sh)
# Exit status 2 when a drawn program has no statistics or no count (the tables say which).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${VRK_GPU_VIEW_BUILD:-build}
[[ $build = /* ]] || build=$root/$build

plugin='' ours_from='' size=1920x1080 frames=30 from=25 gpus=skl,tgl,mtl,lnl,navi21,navi31,gfx1150 passes='' cpu=1
params=()
while (($#)); do
  case $1 in
    --size) size=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --from) from=$2; shift 2 ;;
    --gpu) gpus=$2; shift 2 ;;
    --passes) passes=$2; shift 2 ;;
    --param) params+=("$2"); shift 2 ;;
    --plugin) ours_from=$2; shift 2 ;;
    --no-cpu) cpu=; shift ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "error: unknown option $1" >&2; exit 1 ;;
    *) [[ -z $plugin ]] || { echo "error: one plugin at a time" >&2; exit 1; }
       plugin=$(realpath "$1"); shift ;;
  esac
done
((from >= 1 && from <= frames)) || { echo "error: --from $from is not one of the $frames frames" >&2; exit 1; }

# The cases: Vrk Lightning's three (of this build or another), or the given plugin once.
ours=
if [[ -z $plugin ]]; then
  ((${#params[@]} == 0)) || { echo "error: --param needs a PLUGIN; Vrk Lightning runs its own cases" >&2; exit 1; }
  ours=1
  case_names=(defaults Sparks worst)
  if [[ -n $ours_from ]]; then
    plugin=$(realpath "$ours_from")
    [[ -d $plugin ]] && plugin=$plugin/plugins/VrkLightning.so
    [[ -f $plugin ]] || { echo "error: no Vrk Lightning at $plugin" >&2; exit 1; }
    targets=(vrkhost)
  else
    plugin=$build/plugins/VrkLightning.so
    targets=(vrkhost VrkLightning)
  fi
else
  [[ -z $ours_from ]] || { echo "error: --plugin runs Vrk Lightning's cases; give PLUGIN.so or --plugin" >&2; exit 1; }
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
# The measured execution's counters, where the view has them (see the README).
trips_lib=
if [[ -f $here/trip_counts.c ]]; then
  gpu_view_build trip_counts.so trip_counts.c -shared -fPIC -ldl
  trips_lib=$gpu_view_tools/trip_counts.so
fi

# The last run stays for a look at the programs' sources (programs/KEY.txt) and the compilers' logs.
run=$gpu_view_cache/last-run
rm -rf "$run"
mkdir -p "$run/programs"
labels=
for k in "${!case_names[@]}"; do
  case_args "$k"
  mkdir -p "$run/case$k"
  say "rendering ${case_names[k]} on llvmpipe ($frames frames at $size, counted from frame $from)"
  # FX_PASS_TIMES makes Vrk Lightning open a timer query per pass: the trace files draws under them,
  # and the plugin prints the passes' names in their order.
  counting env GPU_VIEW_TRACE="$run/case$k" GPU_VIEW_FROM="$from" FX_PASS_TIMES=1 \
    LD_PRELOAD="$gpu_view_tools/draw_trace.so" "$vrkhost" render "$plugin" --frames "$frames" --size "$size" \
    ${args[@]+"${args[@]}"} --out "$run/case$k/frames" --every "$frames" >/dev/null 2>"$run/case$k/render.log" ||
    { cat "$run/case$k/render.log" >&2; exit 1; }
  [[ -f $run/case$k/draws.txt ]] || { echo "error: the plugin drew nothing" >&2; exit 1; }
  cp "$run/case$k"/programs/*.txt "$run/programs/"
  [[ -n $labels ]] || labels=$(sed -n 's/^passes ms://p' "$run/case$k/render.log" | tail -1 |
    awk '{ for (i = 1; i < NF; i += 2) printf "%s%s", (i > 1 ? "," : ""), $i }')
  if [[ -n $trips_lib ]]; then
    say "counting loop trips and branch sides of ${case_names[k]} on llvmpipe"
    # Frames numbered by vrkhost's marks, as draw_trace.so numbers them.
    counting env GPU_VIEW_TRIPS="$run/case$k/trips.txt" GPU_VIEW_TRIPS_FROM="$from" \
      GPU_VIEW_TRIPS_FRAME_MARK="vrkhost: frame " LD_PRELOAD="$trips_lib" \
      "$vrkhost" render "$plugin" --frames "$frames" --size "$size" ${args[@]+"${args[@]}"} \
      --out "$run/case$k/trip-frames" --every "$frames" >/dev/null 2>"$run/case$k/trips.log" ||
      say "the trip count run failed (see $run/case$k/trips.log); static figures only"
  fi
done
# Vrk Lightning names its passes in its pass-time line; this list serves a build that prints none.
[[ -n $ours && -z $passes ]] && passes=${labels:-stab,fields,hist,pre,state,main,blit,debris}

IFS=, read -r -a gpu_list <<<"$gpus"
families=()
for gpu in "${gpu_list[@]}"; do
  say "compiling $(find "$run/programs" -name "*.txt" | wc -l) programs for $(gpu_label "$gpu")"
  compile_for "$gpu" "$run/$gpu" "$run"/programs/*.txt
  families+=(--family "$(gpu_label "$gpu")" "$(gpu_family "$gpu")" "$run/$gpu.map" "$run/$gpu.log")
done
cpu_gpu=
for gpu in tgl "${gpu_list[@]}"; do [[ $(gpu_family "$gpu") == intel ]] && { cpu_gpu=$gpu; break; }; done

status=0
for k in "${!case_names[@]}"; do
  case_args "$k"
  cpu_line=
  if [[ -n $cpu ]]; then
    ms=$(compiler "$cpu_gpu" "$vrkhost" bench "$plugin" --size "$size" --frames 300 ${args[@]+"${args[@]}"} 2>/dev/null |
      sed -n 's/^plugin .*: \([0-9.]*\) ms per frame.*/\1/p')
    cpu_line="CPU time per frame: ${ms:-?} ms, the plugin and $(gpu_label "$cpu_gpu")'s driver with nothing rendered (vrkhost bench, 300 frames)"
  fi
  trips=()
  [[ -f $run/case$k/trips.txt ]] && trips=(--trips "$run/case$k/trips.txt")
  python3 "$here/report.py" --title "$(basename "$plugin" .so), ${case_names[k]}: $size, frames $from-$frames" \
    --case "${case_names[k]}" --frames "$((frames - from + 1))" --trace "$run/case$k" --passes "$passes" \
    "${families[@]}" ${trips[@]+"${trips[@]}"} --cpu "$cpu_line" --totals "$run/totals.tsv" || status=$?
done
python3 "$here/report.py" --summary "$run/totals.tsv"
echo "programs' sources: $run/programs/KEY*.txt (KEY: the 8 characters after each program's name)"
exit "$status"
