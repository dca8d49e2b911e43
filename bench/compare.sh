#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# Whole-command speed of qel-render against the radial blurs of GEGL, G'MIC
# and ImageMagick on the same frames: each command reads a PNG, blurs it and
# writes a PNG. qel-render runs three times per turn, with each of its kernel
# sets (--kernels avx512, avx2, sse2; a set the processor lacks falls back to
# the widest it has). The tools run in turn, alternating, REPS times per case; the
# table gives the median wall time, the median CPU time (user + system, all
# threads) and the peak memory (GNU time) of each, and how many times the
# fastest peer's median wall time is qel-render's. On a machine shared with
# other work the wall times carry its load; the CPU times much less so.
#
# Usage: bash bench/compare.sh            (from anywhere; installs what is missing)
#   REPS=5            repetitions per case and tool
#   SIZES="1920x1080 3840x2160"
#   SPIN_SIZES="1920x1080 3840x2160"   sizes that also run the spin (rotation) cases
#   QEL_RENDER=path   the qel-render to measure (default: build/linux/cli/qel-render)
#   QEL_BASELINE=path another qel-render (an older build) measured in the same turns
#   WORK=dir          inputs, outputs and raw timings (default: build/compare)
set -euo pipefail
cd "$(dirname "$0")/.."

REPS=${REPS:-5}
SIZES=${SIZES:-"1920x1080 3840x2160"}
SPIN_SIZES=${SPIN_SIZES:-"1920x1080 3840x2160"}
QEL=${QEL_RENDER:-build/linux/cli/qel-render}
WORK=${WORK:-build/compare}

source bench/common.sh
install_missing gegl gmic imagemagick time python3
ensure_qel_render "$QEL"
GNU_TIME=/usr/bin/time

mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
QEL=$(cd "$(dirname "$QEL")" && pwd)/$(basename "$QEL")
BASELINE=${QEL_BASELINE:-}

# The commands of one case; $1 zoom|spin, $2 input, $3 output stem, $4 width, $5 height.
# Reach: 100 pixels at the corners for zoom, about 20 degrees for spin.
tool_command() {
    local tool=$1 blur=$2 in=$3 out=$4 w=$5 h=$6
    local corner factor percent
    corner=$(python3 -c "import math; print(math.hypot($w / 2, $h / 2))")
    factor=$(python3 -c "print(round(100 / $corner, 4))")
    percent=$(python3 -c "print(round(100 * 100 / $corner, 2))")
    case "$tool/$blur" in
        qel-*/zoom) echo "$QEL --kernels ${tool#qel-} --outer-strength 100 --inner-strength 100 --outer-edge-fade 10 --inner-edge-fade 10 $in $out.png" ;;
        qel-*/spin) echo "$QEL --kernels ${tool#qel-} --blur-type rotation --outer-strength 100 --inner-strength 100 $in $out.png" ;;
        baseline/zoom) echo "$BASELINE --outer-strength 100 --inner-strength 100 --outer-edge-fade 10 --inner-edge-fade 10 $in $out.png" ;;
        baseline/spin) echo "$BASELINE --blur-type rotation --outer-strength 100 --inner-strength 100 $in $out.png" ;;
        gegl/zoom) echo "gegl $in -o $out.png -- gegl:motion-blur-zoom factor=$factor" ;;
        gegl/spin) echo "gegl $in -o $out.png -- gegl:motion-blur-circular angle=20" ;;
        gmic/zoom) echo "gmic -v -1 $in blur_radial $percent% -o $out.png" ;;
        gmic/spin) echo "gmic -v -1 $in blur_angular 5.6% -o $out.png" ;;
        imagemagick/zoom) echo "$IM $in -virtual-pixel edge -distort DePolar 0 -morphology Convolve Blur:0x33,90 -distort Polar 0 $out.png" ;;
        imagemagick/spin) echo "$IM $in -rotational-blur 20 $out.png" ;;
    esac
}

TOOLS=(qel-avx512 qel-avx2 qel-sse2 gegl gmic imagemagick)
if [ -n "$BASELINE" ]; then TOOLS=(baseline "${TOOLS[@]}"); fi
RAW="$WORK/timings.tsv"
: >"$RAW"
echo "compare: load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
CPU_SETS=$(grep -m1 -o -w -E 'avx512f|avx2' /proc/cpuinfo | sort -u | tr '\n' ' ' || true)
for size in $SIZES; do
    w=${size%x*}
    h=${size#*x}
    make_inputs "$w" "$h"
    blurs="zoom"
    if [[ " $SPIN_SIZES " == *" $size "* ]]; then blurs="zoom spin"; fi
    for blur in $blurs; do
        for image in shapes photo; do
            in="$WORK/$image-${w}x${h}.png"
            for rep in $(seq "$REPS"); do
                for tool in "${TOOLS[@]}"; do
                    cmd=$(tool_command "$tool" "$blur" "$in" "$WORK/out-$tool-$blur-$image-$size" "$w" "$h")
                    if $GNU_TIME -f "%e %M %U %S" -o "$WORK/one.time" $cmd >/dev/null 2>"$WORK/one.err"; then
                        read -r seconds kb user system <"$WORK/one.time"
                        printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$size" "$blur" "$image" "$tool" "$seconds" "$kb" \
                            "$(python3 -c "print($user + $system)")" >>"$RAW"
                    else
                        echo "compare: $tool failed on $blur $image $size: $(tail -1 "$WORK/one.err")" >&2
                    fi
                done
            done
            # Every kernel set gives the same file.
            for k in avx2 sse2; do
                cmp -s "$WORK/out-qel-avx512-$blur-$image-$size.png" "$WORK/out-qel-$k-$blur-$image-$size.png" ||
                    { echo "compare: --kernels $k gave another result than avx512" >&2; exit 1; }
            done
            echo "compare: $size $blur $image done" >&2
        done
    done
done
echo "compare: load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

python3 - "$RAW" "$REPS" "$(nproc)" "${CPU_SETS:-none}" <<'EOF'
import statistics, sys
rows = [l.split('\t') for l in open(sys.argv[1]).read().splitlines() if l]
names = {'baseline': 'qel-render before', 'qel-avx512': 'qel-render AVX-512', 'qel-avx2': 'qel-render AVX2',
         'qel-sse2': 'qel-render SSE2', 'gegl': 'GEGL 0.4', 'gmic': "G'MIC 2.9", 'imagemagick': 'ImageMagick 6.9'}
ours = ['qel-avx512', 'qel-avx2', 'qel-sse2']
tools = [t for t in names if any(r[3] == t for r in rows)]
peers = [t for t in tools if t != 'baseline' and t not in ours]
cases = []
for r in rows:
    if (r[0], r[1], r[2]) not in cases:
        cases.append((r[0], r[1], r[2]))
print('Medians of %s runs per tool on %s cores (processor: %s): wall time / CPU time (user + system) / peak '
      'memory.' % (sys.argv[2], sys.argv[3], sys.argv[4].strip()))
print()
ratio_heads = ['fastest peer ÷ %s' % names[t][len('qel-render '):] for t in ours if t in tools]
print('| frame | blur | image | ' + ' | '.join(names[t] for t in tools) + ' | ' + ' | '.join(ratio_heads) + ' |')
print('|---' * (len(tools) + 3 + len(ratio_heads)) + '|')
for key in cases:
    cells, wall = [], {}
    for t in tools:
        sel = [r for r in rows if (r[0], r[1], r[2]) == key and r[3] == t]
        if not sel:
            cells.append('–')
            continue
        wall[t] = statistics.median(float(r[4]) for r in sel)
        cpu = statistics.median(float(r[6]) for r in sel)
        mb = statistics.median(float(r[5]) for r in sel) / 1024
        cells.append('%.2f s / %.2f s / %.0f MB' % (wall[t], cpu, mb))
    times = [wall[t] for t in peers if t in wall]
    ratios = ['%.2f×' % (min(times) / wall[t]) if times and t in wall else '–' for t in ours if t in tools]
    print('| %s | %s | %s | %s | %s |' % (key[0], key[1], key[2], ' | '.join(cells), ' | '.join(ratios)))
EOF
