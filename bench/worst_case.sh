#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# The slowest settings the parameters allow, on full-HD frames: rotation at
# Quality 50 with both Strengths 2000 (20 000 steps each way per position),
# alone, with both Edge Fades 100 (1000 steps each way), and with Noise
# Variation 50 % (length factors between 1/2 and 1), each with every kernel
# set of qel-render in the same run (--kernels avx512, avx2, sse2; a set the
# processor lacks falls back to the widest it has). Each command reads a
# PNG, renders and writes a PNG; the table gives, per kernel set, the wall
# time, the CPU time (user + system, all threads) and the slowest pass of
# the effect with its time (qel-render --stats), and the peak memory.
#
# Usage: bash bench/worst_case.sh        (from anywhere; installs what is missing)
#   QEL_RENDER=path   the qel-render to measure (default: build/linux/cli/qel-render)
#   WORK=dir          inputs and outputs (default: build/compare)
#   KERNELS="avx512 avx2 sse2"   the kernel sets, in the table's order
#   SETTINGS=all      also the Edge Fade and Noise Variation rows (default:
#                     the plain worst case only; the SSE2 set takes minutes a frame)
set -euo pipefail
cd "$(dirname "$0")/.."

QEL=${QEL_RENDER:-build/linux/cli/qel-render}
WORK=${WORK:-build/compare}
KERNELS=${KERNELS:-"avx512 avx2 sse2"}

source bench/common.sh
install_missing imagemagick time python3
ensure_qel_render "$QEL"

mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
make_inputs 1920 1080

WORST="--blur-type rotation --quality 50 --outer-strength 2000 --inner-strength 2000"
ROWS=("")
if [ "${SETTINGS:-}" = all ]; then
    ROWS=("" "--outer-edge-fade 100 --inner-edge-fade 100" "--noise-variation 50")
fi
echo "worst_case: load before: $(cut -d' ' -f1-3 /proc/loadavg); processor: $(grep -m1 -o -w -E 'avx512f|avx2' /proc/cpuinfo | sort -u | tr '\n' ' ')" >&2
head="| image | settings |"
rule="|---|---|"
for k in $KERNELS; do
    head="$head $k wall / CPU | $k slowest pass |"
    rule="$rule---|---|"
done
echo "$head peak memory |"
echo "$rule---|"
for settings in "${ROWS[@]}"; do
    for image in shapes photo; do
        in="$WORK/$image-1920x1080.png"
        line="| $image | ${settings:-(Edge Fades 0)} |"
        peak=0
        for k in $KERNELS; do
            # shellcheck disable=SC2086
            /usr/bin/time -f "%e %M %U %S" -o "$WORK/worst.time" "$QEL" --kernels "$k" $WORST $settings --stats \
                "$in" "$WORK/worst-$image-$k.png" 2>"$WORK/worst.stats"
            read -r seconds kb user system <"$WORK/worst.time"
            slowest=$(awk '/^effect stage/ {inside = 1; next}
                           inside && $(NF - 2) + 0 > best {
                               best = $(NF - 2) + 0; name = $1; for (i = 2; i <= NF - 3; ++i) name = name " " $i }
                           END {printf "%s %.1f s", name, best / 1000}' "$WORK/worst.stats")
            line="$line $(printf '%.1f s / %.1f s' "$seconds" "$(python3 -c "print($user + $system)")") | $slowest |"
            if [ "$kb" -gt "$peak" ]; then peak=$kb; fi
            echo "worst_case: $image ${settings:-plain} $k: ${seconds} s" >&2
        done
        # Every kernel set gives the same file.
        first=${KERNELS%% *}
        for k in $KERNELS; do
            cmp -s "$WORK/worst-$image-$first.png" "$WORK/worst-$image-$k.png" ||
                { echo "worst_case: $k gave another result than $first" >&2; exit 1; }
        done
        echo "$line $(python3 -c "print(round($peak / 1024))") MB |"
    done
done
echo "worst_case: load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
