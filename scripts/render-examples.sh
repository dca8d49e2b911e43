#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# Installs what is missing, builds qel-render, renders the bundled examples
# through a handful of looks into out/, and assembles out/contact-sheet.png.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# The OpenFX sources: the copy beside the repository where there is one
# (machines without network access, CI among them), else CMake fetches the
# same commit.
openfx_args=()
if [ -d ../shared/third_party/openfx ]; then
    openfx_args=("-DFETCHCONTENT_SOURCE_DIR_OPENFX=$(cd ../shared/third_party/openfx && pwd)")
fi

cmake --preset linux "${openfx_args[@]}"
cmake --build --preset linux -j "$(nproc)" --target qel-render qel-contact-sheet

bin=build/linux/cli
mkdir -p out out/anim

render() {
    local name=$1
    shift
    echo "== $name: qel-render $*"
    "$bin/qel-render" "$@"
}

# Shapes of several sizes on transparency, 8 bits a channel.
render zoom       --outer-strength 60 --inner-strength 15 examples/shapes.png out/zoom.png
render rotation   --blur-type rotation --outer-strength 25 --inner-strength 25 examples/shapes.png out/rotation.png
render ellipse    --outer-strength 50 --ellipse-ratio 2.5 --ellipse-angle 30 examples/shapes.png out/ellipse.png
render edge-fade  --outer-strength 60 --outer-edge-fade 40 examples/shapes.png out/edge-fade.png
render size-var   --outer-strength 80 --size-variation 100 examples/shapes.png out/size-variation.png
render noise-var  --outer-strength 80 --noise-variation 100 --noise-type block --thickness 24 --seed 7 \
                  examples/shapes.png out/noise-variation.png
render noise-layer --outer-strength 80 --noise-variation 100 --noise-type layer --noise-layer examples/photo.png \
                  examples/shapes.png out/noise-layer.png
# The opaque photo-like image.
render photo-zoom --outer-strength 40 --center 236,74 examples/photo.png out/photo-zoom.png
render photo-rotation --blur-type rotation --outer-strength 40 --inner-strength 40 --repeat-border on \
                  examples/photo.png out/photo-rotation.png
render photo-draft --downsample 2 --outer-strength 40 --center 236,74 examples/photo.png out/photo-draft.png
# 16 bits and float.
render zoom-16bit --outer-strength 50 --inner-strength 50 examples/shapes16.png out/zoom-16bit.png
render zoom-float --outer-strength 70 --brightness-gain 1.5 examples/lights.exr out/zoom-float.exr
# An animation: the strength ramps up over eight frames.
render animation  --frames 8 --outer-strength 0:80 examples/shapes.png 'out/anim/zoom_##.png'

echo "== contact sheet"
"$bin/qel-contact-sheet" --columns 4 --title "qel-render examples" out/contact-sheet.png \
    "examples/shapes.png=input: shapes.png" \
    "examples/photo.png=input: photo.png" \
    "examples/shapes16.png=input: shapes16.png" \
    "examples/lights.exr=input: lights.exr" \
    "out/zoom.png=zoom 60 / inner 15" \
    "out/rotation.png=rotation 25 / 25" \
    "out/ellipse.png=ellipse 2.5 at 30 deg" \
    "out/edge-fade.png=edge fade 40" \
    "out/size-variation.png=size variation 100%" \
    "out/noise-variation.png=block noise 100%" \
    "out/noise-layer.png=noise layer: photo" \
    "out/photo-zoom.png=zoom from the sun" \
    "out/photo-rotation.png=rotation 40 / 40" \
    "out/photo-draft.png=draft 1/2 resolution" \
    "out/zoom-16bit.png=16-bit zoom 50 / 50" \
    "out/zoom-float.exr=float zoom, gain 1.5"
echo "render-examples: wrote out/ and out/contact-sheet.png"
