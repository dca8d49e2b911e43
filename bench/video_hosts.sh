#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# Frames per second and peak memory of the effect in video hosts, beside the
# effect's own render time, against the goals:
#   - FFmpeg's frei0r filter on 48 frames of `testsrc2` at 1920 x 1080 (zoom
#     and rotation, Strength 100, everything else at its default), FFmpeg
#     alone on the same frames (generating them and converting them to
#     RGBA), and qel-render on the same 48 frames as a PNG sequence;
#   - the effect's own render of a frame: `qel-render --stats` on the
#     sequence (its "smart render" line, per frame);
#   - what a frame costs in the frei0r filter outside the effect's render
#     (goal: at most 10 ms), measured two ways: the filter at Strength 0,
#     where the effect's render is its copy of the frame and nothing else,
#     less FFmpeg alone (wall and CPU time, which the machine's other work
#     hardly changes); and (filter at Strength 100 − FFmpeg alone) ÷ 48 − the
#     render's time, as a host sees it (wall time only, so it carries the
#     machine's load);
#   - the peak memory of qel-render on one frame at 1920 x 1080 and
#     3840 x 2160 (goals: 130 MB and 450 MB) and of FFmpeg with the filter
#     (goal: 180 MB).
# The commands run in turns, REPS times, alternating; the tables give
# medians: wall time, CPU time (user + system, all threads) and peak
# resident memory (GNU time). On a machine shared with other work the wall
# times carry its load; compare the CPU times and the before and after of
# the same turns.
#
# Usage: bash bench/video_hosts.sh       (from anywhere; installs what is missing)
#   REPS=5             turns
#   QEL_PREFIX=dir     where qel-render and the frei0r filter are: a build
#                      tree (default build/linux) or an installed prefix
#   QEL_BASELINE=dir   another build tree or prefix (an older build),
#                      measured in the same turns as "before"
#   WORK=dir           frames and outputs (default: build/video-hosts)
set -euo pipefail
cd "$(dirname "$0")/.."

REPS=${REPS:-5}
QEL_PREFIX=${QEL_PREFIX:-build/linux}
WORK=${WORK:-build/video-hosts}
FRAMES=48

source bench/common.sh
install_missing ffmpeg time python3
if [ "$QEL_PREFIX" = build/linux ] && [ ! -f build/linux/frei0r/qel_radial_blur.so ]; then
    cmake --preset linux >/dev/null
    cmake --build --preset linux -j "$(nproc)" --target qel-render qel_radial_blur
fi
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)

# The qel-render and the frei0r folder of a build tree or an installed prefix.
qel_render_of() { if [ -x "$1/cli/qel-render" ]; then echo "$1/cli/qel-render"; else echo "$1/bin/qel-render"; fi; }
frei0r_dir_of() { if [ -d "$1/frei0r" ]; then echo "$1/frei0r"; else echo "$1/lib/frei0r-1"; fi; }
absolute() { (cd "$1" && pwd); }

BUILDS=(after)
declare -A PREFIX=([after]=$(absolute "$QEL_PREFIX"))
if [ -n "${QEL_BASELINE:-}" ]; then
    BUILDS=(before after)
    PREFIX[before]=$(absolute "$QEL_BASELINE")
fi
for b in "${BUILDS[@]}"; do
    [ -x "$(qel_render_of "${PREFIX[$b]}")" ] && [ -f "$(frei0r_dir_of "${PREFIX[$b]}")/qel_radial_blur.so" ] ||
        { echo "video_hosts: no qel-render and frei0r filter under ${PREFIX[$b]}" >&2; exit 1; }
done

# The frames: the sequence for qel-render, and one frame of each size.
SEQ="$WORK/testsrc2"
mkdir -p "$SEQ"
if [ ! -f "$SEQ/f_$((1000 + FRAMES)).png" ]; then
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=24" -frames:v "$FRAMES" -pix_fmt rgba \
        -start_number 1001 "$SEQ/f_%04d.png"
fi
if [ ! -f "$WORK/still-3840x2160.png" ]; then
    ffmpeg -v error -y -f lavfi -i "testsrc2=size=3840x2160:rate=24" -frames:v 1 -pix_fmt rgba \
        "$WORK/still-3840x2160.png"
fi
cp "$SEQ/f_1001.png" "$WORK/still-1920x1080.png"

# Strength 100 of 2000 in the filter's units; the Center in the middle.
declare -A FILTER_ARGS=([zoom]="zoom|0.5/0.5|0.05" [rotation]="rotation|0.5/0.5|0.05" [still]="zoom|0.5/0.5|0")
ffmpeg_command() {  # ffmpeg_command BLUR|none FREI0R_DIR
    local vf=format=rgba
    if [ "$1" != none ]; then vf="$vf,frei0r=filter_name=qel_radial_blur:filter_params=${FILTER_ARGS[$1]}"; fi
    echo "ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=1920x1080:rate=24 -frames:v $FRAMES -vf $vf -f null -"
}

RAW="$WORK/timings.tsv"
: >"$RAW"
measure() {  # measure BUILD CASE FREI0R_PATH COMMAND...: one row of RAW
    local build=$1 case=$2 path=$3
    shift 3
    if FREI0R_PATH=$path /usr/bin/time -f "%e %M %U %S" -o "$WORK/one.time" "$@" >/dev/null 2>"$WORK/one.err"; then
        read -r seconds kb user system <"$WORK/one.time"
        local render_ms=-
        if grep -q '^smart render' "$WORK/one.err"; then
            render_ms=$(awk '/^smart render/ {print $NF}' "$WORK/one.err")
        fi
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$build" "$case" "$seconds" "$kb" \
            "$(python3 -c "print($user + $system)")" "$render_ms" >>"$RAW"
    else
        echo "video_hosts: $build $case failed: $(tail -1 "$WORK/one.err")" >&2
    fi
}

echo "video_hosts: load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
for rep in $(seq "$REPS"); do
    # shellcheck disable=SC2046
    measure - "ffmpeg alone" "" $(ffmpeg_command none "")
    for b in "${BUILDS[@]}"; do
        qel=$(qel_render_of "${PREFIX[$b]}")
        dir=$(frei0r_dir_of "${PREFIX[$b]}")
        # shellcheck disable=SC2046
        measure "$b" "frei0r still" "$dir" $(ffmpeg_command still "$dir")
        for blur in zoom rotation; do
            # shellcheck disable=SC2046
            measure "$b" "frei0r $blur" "$dir" $(ffmpeg_command "$blur" "$dir")
            rm -f "$SEQ"/out_*.png
            measure "$b" "sequence $blur" "" "$qel" --stats --blur-type "$blur" --outer-strength 100 \
                "$SEQ/f_####.png" "$SEQ/out_####.png"
            for size in 1920x1080 3840x2160; do
                measure "$b" "still $blur $size" "" "$qel" --blur-type "$blur" --outer-strength 100 \
                    "$WORK/still-$size.png" "$WORK/out-$b-$blur-$size.png"
            done
        done
    done
    echo "video_hosts: turn $rep of $REPS done" >&2
done
rm -f "$SEQ"/out_*.png
if [ ${#BUILDS[@]} -eq 2 ]; then
    for blur in zoom rotation; do
        for size in 1920x1080 3840x2160; do
            cmp -s "$WORK/out-before-$blur-$size.png" "$WORK/out-after-$blur-$size.png" ||
                { echo "video_hosts: before and after differ on $blur $size" >&2; exit 1; }
        done
    done
fi
echo "video_hosts: load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

python3 - "$RAW" "$REPS" "$FRAMES" "${BUILDS[@]}" <<'EOF'
import statistics, sys
rows = [l.split('\t') for l in open(sys.argv[1]).read().splitlines() if l]
reps, frames, builds = sys.argv[2], int(sys.argv[3]), sys.argv[4:]
def pick(build, case, col):
    vals = [r[col] for r in rows if r[0] == build and r[1] == case and r[col] != '-']
    return statistics.median(float(v) for v in vals) if vals else None
wall = lambda b, c: pick(b, c, 2)
mb = lambda b, c: pick(b, c, 3) / 1024 if pick(b, c, 3) is not None else None
cpu = lambda b, c: pick(b, c, 4)
render = lambda b, c: pick(b, c, 5)
def fmt(v, f):
    return f % v if v is not None else '–'
label = {'before': 'before', 'after': 'now'}
print('Medians of %s turns; %d frames of 1920 x 1080; Strength 100.' % (reps, frames))
print()
alone = wall('-', 'ffmpeg alone')
print('| build | blur | FFmpeg + frei0r: frames/s, ms a frame (wall / CPU), peak | qel-render sequence: frames/s, '
      'peak | effect render a frame | outside the render a frame (goal ≤ 10 ms) |')
print('|---|---|---|---|---|---|')
for b in builds:
    for blur in ('zoom', 'rotation'):
        f, s = 'frei0r ' + blur, 'sequence ' + blur
        w, c, r = wall(b, f), cpu(b, f), render(b, s)
        outside = (w - alone) / frames * 1000 - r if None not in (w, alone, r) else None
        print('| %s | %s | %s / s, %s / %s ms, %s MB | %s / s, %s MB | %s ms | %s ms |' % (
            label[b], blur, fmt(frames / w if w else None, '%.1f'), fmt(w / frames * 1000 if w else None, '%.0f'),
            fmt(c / frames * 1000 if c else None, '%.0f'), fmt(mb(b, f), '%.0f'),
            fmt(frames / wall(b, s) if wall(b, s) else None, '%.1f'), fmt(mb(b, s), '%.0f'), fmt(r, '%.0f'),
            fmt(outside, '%.0f')))
print()
print('FFmpeg alone (testsrc2, converted to RGBA): %s ms a frame (wall), %s ms CPU, %s MB.' % (
    fmt(alone / frames * 1000 if alone else None, '%.1f'),
    fmt(cpu('-', 'ffmpeg alone') / frames * 1000 if alone else None, '%.1f'), fmt(mb('-', 'ffmpeg alone'), '%.0f')))
print()
print('| build | the filter at Strength 0, less FFmpeg alone: wall / CPU a frame (goal ≤ 10 ms) |')
print('|---|---|')
alone_cpu = cpu('-', 'ffmpeg alone')
for b in builds:
    w, c = wall(b, 'frei0r still'), cpu(b, 'frei0r still')
    print('| %s | %s / %s ms |' % (label[b], fmt((w - alone) / frames * 1000 if None not in (w, alone) else None, '%.1f'),
                                   fmt((c - alone_cpu) / frames * 1000 if None not in (c, alone_cpu) else None, '%.1f')))
print()
print('| build | blur | qel-render 1920 x 1080: wall / CPU, peak (goal ≤ 130 MB) | qel-render 3840 x 2160: wall / '
      'CPU, peak (goal ≤ 450 MB) | FFmpeg + frei0r 1920 x 1080 peak (goal ≤ 180 MB) |')
print('|---|---|---|---|---|')
for b in builds:
    for blur in ('zoom', 'rotation'):
        hd, uhd = 'still %s 1920x1080' % blur, 'still %s 3840x2160' % blur
        print('| %s | %s | %s / %s s, %s MB | %s / %s s, %s MB | %s MB |' % (
            label[b], blur, fmt(wall(b, hd), '%.2f'), fmt(cpu(b, hd), '%.2f'), fmt(mb(b, hd), '%.0f'),
            fmt(wall(b, uhd), '%.2f'), fmt(cpu(b, uhd), '%.2f'), fmt(mb(b, uhd), '%.0f'),
            fmt(mb(b, 'frei0r ' + blur), '%.0f')))
EOF
