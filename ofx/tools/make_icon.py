#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
"""Writes the OpenFX bundle's icon, ofx/resources/com.qel.RadialBlur.png: a
bright disc whose streaks run out from the centre, 128 x 128 RGBA, 8 bits.

    python3 ofx/tools/make_icon.py ofx/resources/com.qel.RadialBlur.png
"""
import sys

import numpy as np
import OpenImageIO as oiio

SIZE = 128


def icon():
    y, x = np.mgrid[0:SIZE, 0:SIZE].astype(np.float64) + 0.5
    dx, dy = x - SIZE * 0.5, y - SIZE * 0.5
    r = np.hypot(dx, dy) / (SIZE * 0.5)
    angle = np.arctan2(dy, dx)
    # Streaks: brightness along rays, fading outwards.
    rays = 0.55 + 0.45 * np.cos(angle * 14) ** 8
    glow = np.clip(1.15 - r, 0, 1) ** 1.5 * rays
    core = np.clip((0.32 - r) / 0.05, 0, 1)
    lum = np.clip(np.maximum(glow, core), 0, 1)
    rgba = np.zeros((SIZE, SIZE, 4))
    rgba[..., 0] = np.clip(0.25 + 0.85 * lum, 0, 1)
    rgba[..., 1] = np.clip(0.15 + 0.75 * lum, 0, 1)
    rgba[..., 2] = np.clip(0.55 + 0.45 * lum, 0, 1)
    rgba[..., 3] = np.clip(lum * 1.4, 0, 1) * (r < 1)
    return np.round(rgba * 255).astype(np.uint8)


def main(path):
    spec = oiio.ImageSpec(SIZE, SIZE, 4, oiio.UINT8)
    spec.attribute("oiio:UnassociatedAlpha", 1)
    out = oiio.ImageOutput.create(path)
    if out is None or not out.open(path, spec):
        sys.exit(f"make_icon: cannot write {path}: {oiio.geterror()}")
    out.write_image(icon())
    out.close()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUT.png")
    main(sys.argv[1])
