#!/usr/bin/env bash
# Builds the plugin and the headless host, then renders a clip through the plugin.
#   scripts/render.sh [INPUT] [vrkhost render options]
# INPUT is a video, an image sequence (shot_%04d.png) or one image, decoded by ffmpeg; without
# it the built-in clip is used. With no arguments at all: 90 frames of the built-in clip at
# 640x360, 30 fps, into out/. The effect follows the clip's time, so a render repeats byte for
# byte; --wall-clock gives it the live clock instead.
# Examples: scripts/render.sh --frames 300 --size 1280x720 --param "Gain=1.5" --out shots
#           scripts/render.sh dance.mp4 --out dance_fx.mp4 --ramp Length=0.2:1.0
set -euo pipefail
caller=$PWD  # relative input and output names are the caller's
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target VrkLightning vrkhost >/dev/null
args=("$@")
[[ ${#args[@]} -eq 0 ]] && args=(--frames 90 --size 640x360 --fps 30 --out "$root/out")
# A first argument that is not an option is the input; --input passes names starting with '-'.
if [[ ${#args[@]} -gt 0 && "${args[0]}" != --* ]]; then
    args=(--input "${args[0]}" "${args[@]:1}")
fi
cd "$caller"
exec "$root/build/bin/vrkhost" render "$root/build/plugins/VrkLightning.so" "${args[@]}"
