#!/usr/bin/env bash
# Checks the GPU view's measured execution (trip_counts.so counting, measured.py joining).
#   bench/gpu-view/trip-check.sh
#       The fixture: trip_fixture draws trip_fixture.glsl over two frames, the second counted.
#       Every count as trip_check.py works it out from the pixels' positions; the program's key
#       and fragments as the view's trace has them; the application's storage buffer bindings
#       kept; the join of its Intel build as expected.
#   bench/gpu-view/trip-check.sh --cases [--plugin SO] [--size WxH] [--frames N] [--from N] [--out DIR]
#       Then Vrk Lightning's three cases (defaults, Sparks, worst), rendered by vrkhost under
#       trip_counts.so, frames N (30) counted from frame --from (25: the steady frames) at
#       --size (1920x1080): every program drawn on them joins its Intel assembly and gives the
#       static cycles back at 10 trips and every side entered. DIR keeps the run (else a
#       temporary folder): measured.py --run DIR prints its tables.
# Environment: VRK_TRIPS_INTEL    command prefix that runs a program on Intel's Gen12 GL driver
#                                 (default: the view's own, env.sh's "intel tgl")
#              VRK_GPU_VIEW_BUILD build folder of vrkhost and Vrk Lightning (default build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${VRK_GPU_VIEW_BUILD:-build}
[[ $build = /* ]] || build=$root/$build

cases='' plugin='' size=1920x1080 frames=30 from=25 out=''
while (($#)); do
  case $1 in
    --cases) cases=1; shift ;;
    --plugin) plugin=$(realpath "$2"); shift 2 ;;
    --size) size=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --from) from=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "error: unknown option $1" >&2; exit 1 ;;
  esac
done

source "$here/env.sh"
gpu_view_build trip_counts.so trip_counts.c -shared -fPIC -ldl
gpu_view_build trip_fixture trip_fixture.c -lEGL -lOpenGL
if [[ -n ${VRK_TRIPS_INTEL:-} ]]; then
  read -r -a intel_run <<<"$VRK_TRIPS_INTEL"
else
  intel_run=(intel tgl)
fi
compile() {  # OUT_PREFIX PROGRAM_FILE...: OUT_PREFIX.map and .log
  local prefix=$1
  shift
  "${intel_run[@]}" env INTEL_DEBUG=fs "$gpu_view_tools/compile_programs" "$@" >"$prefix.map" 2>"$prefix.log"
}
say() { echo "trip-check: $*" >&2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fixture=$work/fixture
mkdir -p "$fixture"
say "the fixture"
counting env GPU_VIEW_TRIPS="$fixture/trips.txt" GPU_VIEW_TRIPS_FROM=2 LD_PRELOAD="$gpu_view_tools/trip_counts.so" \
  "$gpu_view_tools/trip_fixture" "$here/trip_fixture.glsl"
counting env GPU_VIEW_TRACE="$fixture" LD_PRELOAD="$gpu_view_tools/draw_trace.so" \
  "$gpu_view_tools/trip_fixture" "$here/trip_fixture.glsl" >/dev/null
compile "$fixture/intel-tgl" "$fixture"/programs/*.txt
python3 "$here/trip_check.py" fixture "$fixture/trips.txt" --trace "$fixture" \
  --map "$fixture/intel-tgl.map" --log "$fixture/intel-tgl.log"
[[ -n $cases ]] || exit 0

# The cases, as gpu-view.sh renders them.
plugin=${plugin:-$build/plugins/VrkLightning.so}
cmake --build "$build" --target vrkhost >/dev/null
[[ -n $plugin && -f $plugin ]] || { echo "error: no plugin $plugin" >&2; exit 1; }
[[ $plugin != "$build/plugins/VrkLightning.so" ]] || cmake --build "$build" --target VrkLightning >/dev/null
run=${out:-$work/run}
rm -rf "$run"
mkdir -p "$run/programs"
names=(defaults Sparks worst)
values=('' 'Material=Sparks Debris=1' 'Bolts=6 Length=1.2 Glow=1 Studio_3D=1 Volume_3D=1 Material=Sparks Debris=1')
for k in 0 1 2; do
  args=()
  for v in ${values[k]}; do args+=(--param "$v"); done
  mkdir -p "$run/case$k/programs"
  echo "$(basename "$plugin" .so), ${names[k]}: $size, frames $from to $frames" >"$run/case$k/title.txt"
  say "rendering ${names[k]} on llvmpipe, counting frames $from to $frames at $size"
  # FX_PASS_TIMES makes Vrk Lightning open a timer query per pass: the counts are filed under them.
  counting env GPU_VIEW_TRIPS="$run/case$k/trips.txt" GPU_VIEW_TRIPS_FROM="$from" \
    GPU_VIEW_TRIPS_PROGRAMS="$run/case$k/programs" FX_PASS_TIMES=1 LD_PRELOAD="$gpu_view_tools/trip_counts.so" \
    "$build/bin/vrkhost" render "$plugin" --frames "$frames" --size "$size" ${args[@]+"${args[@]}"} \
    --out "$run/case$k/frames" --every "$frames" >/dev/null
  cp "$run/case$k"/programs/*.txt "$run/programs/"
done
say "compiling $(find "$run/programs" -name '*.txt' | wc -l) programs for Gen12"
compile "$run/intel-tgl" "$run"/programs/*.txt
python3 "$here/trip_check.py" cases "$run"
