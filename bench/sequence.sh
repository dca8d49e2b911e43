#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# A shot of 48 full-HD frames (1920 x 1080, 8-bit RGBA PNG, each frame the
# photo-like frame shifted a little further) rendered with an animated zoom
# blur: as one image sequence (the effect set up once, the next frame read
# while this one renders), as 48 separate commands (set up once a frame),
# and into an H.264 video. The table gives wall time and frames a second.
#
# Usage: bash bench/sequence.sh          (from anywhere; installs what is missing)
#   QEL_RENDER=path   the qel-render to measure (default: build/linux/cli/qel-render)
#   WORK=dir          inputs and outputs (default: build/compare)
#   SETTINGS="..."    the effect's options (default below)
set -euo pipefail
cd "$(dirname "$0")/.."

QEL=${QEL_RENDER:-build/linux/cli/qel-render}
WORK=${WORK:-build/compare}
SETTINGS=${SETTINGS:---outer-strength 20:120 --center 1001=700,400;1048=1200,650}
FRAMES=48

source bench/common.sh
install_missing imagemagick time python3 ffmpeg
ensure_qel_render "$QEL"

mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
make_inputs 1920 1080
SEQ="$WORK/sequence"
mkdir -p "$SEQ"
for ((i = 1; i <= FRAMES; ++i)); do
    frame=$(printf '%s/shot_%04d.png' "$SEQ" "$((1000 + i))")
    [ -f "$frame" ] || "$IM" "$WORK/photo-1920x1080.png" -roll "+$((i * 12))+$((i * 5))" \
        -define png:color-type=6 "$frame"
done
rm -f "$SEQ"/out_*.png "$SEQ"/single_*.png "$SEQ"/out.mp4

timed() {  # timed LABEL COMMAND...: one table row
    local label=$1
    shift
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    python3 -c "import sys; s = $end - $start; print('| %s | %.1f s | %.2f |' % (sys.argv[1], s, $FRAMES / s))" \
        "$label"
}

one_by_one() {
    local i frame
    for ((i = 1; i <= FRAMES; ++i)); do
        frame=$((1000 + i))
        # shellcheck disable=SC2086
        "$QEL" $SETTINGS_ONE "$SEQ/shot_$frame.png" "$SEQ/single_$frame.png"
    done
}

# shellcheck disable=SC2206
ARGS=($SETTINGS)
# One frame alone at the middle of the ramp, set up on its own.
SETTINGS_ONE="--outer-strength 70 --center 950,525"

echo "sequence: load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
echo "| $FRAMES frames of 1920 x 1080 | wall | frames/s |"
echo "|---|---|---|"
timed "image sequence (one command)" "$QEL" "${ARGS[@]}" "$SEQ/shot_####.png" "$SEQ/out_####.png" 2>/dev/null
timed "48 commands, one a frame" one_by_one 2>/dev/null
timed "image sequence to H.264 .mp4" "$QEL" "${ARGS[@]}" "$SEQ/shot_####.png" "$SEQ/out.mp4" 2>/dev/null
echo "sequence: load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
