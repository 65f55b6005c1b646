#!/usr/bin/env bash
# Frames per second of vrkhost rendering a 640x360 H.264 clip end to end (ffmpeg decoding, the
# plugin, ffmpeg encoding to H.264), next to ffmpeg alone decoding and re-encoding the same clip
# with the same encoder settings.
#   headless/bench-end-to-end.sh [BUILD_DIR] [FRAMES]    (default: build, 60 frames)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
frames=${2:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=640x360:rate=30" -frames:v "$frames" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p "$work/clip.mp4"

seconds() {  # seconds COMMAND...: wall time of one run
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
fps() { awk -v n="$frames" -v t="$1" 'BEGIN { printf "%.2f", n / t }'; }

ff=$(seconds ffmpeg -nostdin -v error -y -i "$work/clip.mp4" -c:v libx264 -preset veryfast -crf 18 \
    -pix_fmt yuv420p "$work/ffmpeg.mp4")
printf '%-52s %8s fps\n' "ffmpeg alone (decode, encode)" "$(fps "$ff")"
for plugin in VrkPassThrough VrkLightning; do
    lib="$build/plugins/$plugin.so"
    [[ -f "$lib" ]] || continue
    t=$(seconds "$build/bin/vrkhost" render "$lib" "$work/clip.mp4" --out "$work/$plugin.mp4")
    printf '%-52s %8s fps   ratio %s\n' "vrkhost + $plugin (decode, plugin, encode)" \
        "$(fps "$t")" "$(awk -v a="$ff" -v b="$t" 'BEGIN { printf "%.3f", a / b }')"
done
