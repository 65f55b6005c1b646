#!/usr/bin/env bash
# Checks the GPU view's draw trace: trace_check draws with every draw entry point of GL 4.6 (and
# through a program pipeline, and inside a query of its own), then check_trace.py wants each
# program in the trace with the pass, draws and fragments expected, and with Intel statistics.
#   bench/gpu-view/check-trace.sh [--gpu tgl,skl]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
gpus=tgl,skl
[[ ${1:-} == --gpu ]] && gpus=$2
source "$here/env.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
counting env GPU_VIEW_TRACE="$work" LD_PRELOAD="$gpu_view_tools/draw_trace.so" "$gpu_view_tools/trace_check" \
  >"$work/expect.txt"
gens=()
IFS=, read -r -a gpu_list <<<"$gpus"
for gpu in "${gpu_list[@]}"; do
  intel "$gpu" env INTEL_DEBUG=fs,vs "$gpu_view_tools/compile_programs" "$work"/programs/*.txt \
    >"$work/intel-$gpu.map" 2>"$work/intel-$gpu.log"
  gens+=("$(gen_label "$gpu")" "$work/intel-$gpu.map" "$work/intel-$gpu.log")
done
python3 "$here/check_trace.py" "$work/expect.txt" "$work" "${gens[@]}"
