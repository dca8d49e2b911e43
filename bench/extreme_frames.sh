#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# Frames far beyond the test sizes, rendered once each through the entry
# point (not part of the test suite): an 8K frame at Quality 5, a 1080p frame
# at Quality 50 (about 1 GB of polar planes), a Center far outside the frame,
# and the Quality 50 frame on a host that hands out at most 256 MB per
# handle. Each must render or fail cleanly with PF_Err_OUT_OF_MEMORY (4);
# the table gives the result, the render time, the wall time and peak
# resident memory of the process (/usr/bin/time -v), and the most host
# memory held at once.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset linux > /dev/null
cmake --build --preset linux -j "$(nproc)" --target qel_extreme_frame
driver=build/linux/bench/qel_extreme_frame
log=$(mktemp)
trap 'rm -f "$log"' EXIT

printf '%-34s %-22s %6s %9s %9s %10s\n' frame result clean render_s wall_s peak_rss_mb
failed=0
run() {
    local name=$1
    shift
    local out status=0
    out=$(/usr/bin/time -v -o "$log" "$driver" "$@") || status=$?
    local result clean seconds host_mb rss_kb wall
    result=$(sed -n 's/.*result=\([^ ]*\) (\([^)]*\)).*/\1 \2/p' <<< "$out")
    clean=$(sed -n 's/.*clean=\([a-z]*\).*/\1/p' <<< "$out")
    seconds=$(sed -n 's/.*render_seconds=\([0-9.]*\).*/\1/p' <<< "$out")
    host_mb=$(sed -n 's/.*peak_host_memory_mb=\([0-9]*\).*/\1/p' <<< "$out")
    rss_kb=$(sed -n 's/.*Maximum resident set size (kbytes): \([0-9]*\).*/\1/p' "$log")
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): \(.*\)/\1/p' "$log")
    printf '%-34s %-22s %6s %9s %9s %10s   (host memory peak %s MB)\n' "$name" "$result" "$clean" "$seconds" "$wall" \
        "$((rss_kb / 1024))" "$host_mb"
    if [ "$status" -ne 0 ]; then failed=1; fi
}

run "8K 7680x4320, Quality 5"     --size 7680 4320 --quality 5
run "1080p, Quality 50"           --size 1920 1080 --quality 50
run "1080p, Center far outside"   --size 1920 1080 --center 30000 -25000
run "1080p, far outside, ratio 5" --size 1920 1080 --center 30000 -25000 --ratio 5
run "1080p, Quality 50, 256 MB"   --size 1920 1080 --quality 50 --max-handle-mb 256

if [ "$failed" -ne 0 ]; then
    echo "extreme frames: a frame neither rendered nor failed cleanly with out of memory"
    exit 1
fi
echo "extreme frames: every frame rendered or failed cleanly"
