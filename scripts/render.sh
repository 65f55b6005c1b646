#!/usr/bin/env bash
# Builds the plugin and the headless host, then renders a clip through the plugin.
#   scripts/render.sh [vrkhost render options]
# With no options: 90 frames of the built-in clip at 640x360, 30 fps, into out/.
# Example: scripts/render.sh --frames 300 --size 1280x720 --param "Gain=1.5" --out shots
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target VrkLightning vrkhost >/dev/null
args=("$@")
[[ ${#args[@]} -eq 0 ]] && args=(--frames 90 --size 640x360 --fps 30 --out out)
exec build/bin/vrkhost render build/plugins/VrkLightning.so "${args[@]}"
