# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# Sourced by the bench scripts, from the project's root.
#
# install_missing PKG...: installs the Debian packages that are missing.
# ensure_qel_render PATH: builds qel-render (linux preset) unless PATH runs.
# make_inputs W H: writes the benchmark frames into $WORK (with ImageMagick 6
#   as $IM) unless they are there: opaque shapes on transparency
#   (shapes-WxH.png) and an opaque photo-like frame, a seeded plasma, softened
#   (photo-WxH.png), both 8-bit RGBA PNG.
#   install_missing also sets IM: ImageMagick 6 by its own name (a `convert`
#   earlier on PATH may be another program).

install_missing() {
    local need=() p sudo_cmd=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
    done
    if [ ${#need[@]} -gt 0 ]; then
        echo "bench: installing ${need[*]}" >&2
        if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
        export DEBIAN_FRONTEND=noninteractive
        "${sudo_cmd[@]}" apt-get update -qq
        "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
    fi
    IM=$(command -v convert-im6.q16 || command -v convert-im6 || echo /usr/bin/convert)
}

ensure_qel_render() {
    if [ ! -x "$1" ]; then
        cmake --preset linux >/dev/null
        cmake --build --preset linux -j "$(nproc)" --target qel-render
    fi
}

make_inputs() {
    local w=$1 h=$2 s
    s=$(python3 -c "print($w/1920)")
    local shapes="$WORK/shapes-${w}x${h}.png" photo="$WORK/photo-${w}x${h}.png"
    if [ ! -f "$shapes" ]; then
        python3 - "$w" "$h" "$s" "$IM" "$shapes" <<'EOF'
import subprocess, sys
w, h, s, im, out = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4], sys.argv[5]
def c(x): return str(round(x * s))
draw = []
for (x, y, r, col) in [(400, 300, 160, '#e6331a'), (1500, 750, 220, '#1a80e6'), (960, 540, 90, '#ffffcc'), (700, 850, 120, '#33e64d')]:
    draw += ['-fill', col, '-draw', 'circle %s,%s %s,%s' % (c(x), c(y), c(x + r), c(y))]
draw += ['-fill', '#999999', '-draw', 'rectangle %s,%s %s,%s' % (c(1200), c(120), c(1700), c(200)),
         '-draw', 'rectangle %s,%s %s,%s' % (c(150), c(500), c(230), c(1000))]
subprocess.run([im, '-size', '%dx%d' % (w, h), 'xc:none'] + draw + ['-define', 'png:color-type=6', out], check=True)
EOF
    fi
    if [ ! -f "$photo" ]; then
        "$IM" -size "${w}x${h}" -seed 7 plasma:fractal -blur 0x2 -alpha set -depth 8 \
            -define png:color-type=6 "$photo"
    fi
}
