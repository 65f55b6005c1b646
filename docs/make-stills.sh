#!/usr/bin/env bash
# Renders the README's stills: frame 30 of the built-in clip at 320x180 through the plugin with
# different settings, each shown over black (as a host shows a layer with alpha over an empty
# composition) and reduced to a 256-colour PNG.
#   docs/make-stills.sh [BUILD_DIR]    (default build; needs vrkhost and VrkLightning built there)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
host="$build/bin/vrkhost"
plugin="$build/plugins/VrkLightning.so"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

still() {  # still NAME [--param Name=value]...
    local name=$1
    shift
    "$host" render "$plugin" --size 320x180 --frames 30 --every 1000 --out "$work/$name" \
        --sheet "$work/$name.png" --sheet-frames 30 --background black "$@" >/dev/null
    ffmpeg -nostdin -v error -y -i "$work/$name.png" -filter_complex "split[a][b];[a]palettegen[p];[b][p]paletteuse" \
        -frames:v 1 "docs/$name.png"
}

still origin-auto --param "Origin=Auto (person)"
still origin-manual --param Origin=Manual --param Origin_X=0.15 --param Origin_Y=0.85
still studio3d-off --param Studio_3D=0
still studio3d-on --param Studio_3D=1
still material-sparks --param Material=Sparks
still material-solid --param Material=Solid
still material-water --param Material=Water
ls -l docs/*.png
