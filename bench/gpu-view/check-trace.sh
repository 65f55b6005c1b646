#!/usr/bin/env bash
# Checks the GPU view's draw trace and its join with the compilers: trace_check draws with every
# draw entry point of GL 4.6 (and through a program pipeline, inside a query of its own, and over
# frames marked as vrkhost marks them), then check_trace.py wants each program in the trace with the
# pass, draws and fragments expected, and with each GPU family's statistics, each its own.
#   bench/gpu-view/check-trace.sh [--gpu skl,tgl,mtl,lnl,navi21,navi31,gfx1150]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
gpus=skl,tgl,mtl,lnl,navi21,navi31,gfx1150
[[ ${1:-} == --gpu ]] && gpus=$2
source "$here/env.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
counting env GPU_VIEW_TRACE="$work" GPU_VIEW_FROM=2 LD_PRELOAD="$gpu_view_tools/draw_trace.so" \
  "$gpu_view_tools/trace_check" >"$work/expect.txt"
families=()
IFS=, read -r -a gpu_list <<<"$gpus"
for gpu in "${gpu_list[@]}"; do
  compile_for "$gpu" "$work/$gpu" "$work"/programs/*.txt
  families+=("$(gpu_label "$gpu")" "$(gpu_family "$gpu")" "$work/$gpu.map" "$work/$gpu.log")
done
python3 "$here/check_trace.py" "$work/expect.txt" "$work" "${families[@]}"
