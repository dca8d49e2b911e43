#!/usr/bin/env bash
# The slowest settings the parameters allow, on full-HD frames: rotation at
# Quality 50 with both Strengths 2000 (20 000 steps each way per position),
# alone, with both Edge Fades 100 (1000 steps each way), and with Noise
# Variation 50 % (length factors between 1/2 and 1). Each command reads a
# PNG, renders and writes a PNG; the table gives wall time, CPU time (user +
# system, all threads), peak memory and the slowest pass of the effect with
# its time (qel-render --stats).
#
# Usage: bash bench/worst_case.sh        (from anywhere; installs what is missing)
#   QEL_RENDER=path   the qel-render to measure (default: build/linux/cli/qel-render)
#   WORK=dir          inputs and outputs (default: build/compare)
set -euo pipefail
cd "$(dirname "$0")/.."

QEL=${QEL_RENDER:-build/linux/cli/qel-render}
WORK=${WORK:-build/compare}

source bench/common.sh
install_missing imagemagick time python3
ensure_qel_render "$QEL"

mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
make_inputs 1920 1080

WORST="--blur-type rotation --quality 50 --outer-strength 2000 --inner-strength 2000"
echo "worst_case: load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
echo "| image | settings | wall | CPU | peak memory | slowest pass |"
echo "|---|---|---|---|---|---|"
for settings in "" "--outer-edge-fade 100 --inner-edge-fade 100" "--noise-variation 50"; do
    for image in shapes photo; do
        in="$WORK/$image-1920x1080.png"
        # shellcheck disable=SC2086
        /usr/bin/time -f "%e %M %U %S" -o "$WORK/worst.time" "$QEL" $WORST $settings --stats "$in" \
            "$WORK/worst-$image.png" 2>"$WORK/worst.stats"
        read -r seconds kb user system <"$WORK/worst.time"
        slowest=$(awk '/^effect stage/ {inside = 1; next}
                       inside && $(NF - 2) + 0 > best {
                           best = $(NF - 2) + 0; name = $1; for (i = 2; i <= NF - 3; ++i) name = name " " $i }
                       END {printf "%s %.1f s", name, best / 1000}' "$WORK/worst.stats")
        printf '| %s | %s | %.1f s | %.1f s | %.0f MB | %s |\n' "$image" "${settings:-(Edge Fades 0)}" \
            "$seconds" "$(python3 -c "print($user + $system)")" "$(python3 -c "print($kb / 1024)")" "$slowest"
    done
done
echo "worst_case: load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
