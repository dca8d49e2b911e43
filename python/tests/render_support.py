# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# Shared pieces of the module's tests: test images of every dtype, qel-render
# on files of the same samples, and image files written and read exactly.
#
# Files carry the samples unchanged both ways: 8 and 16-bit PNG, and float
# TIFF with straight alpha, which qel-render reads and writes as stored.
# OpenEXR would not do: qel-render stores it with colour multiplied by alpha
# (as the format wants) and divides on reading, which rounds floats.
import os
import pathlib
import subprocess

import numpy as np
import OpenImageIO as oiio
import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]


def qel_render_path():
    path = os.environ.get("QEL_RENDER") or str(REPO / "build" / "linux" / "cli" / "qel-render")
    if not os.access(path, os.X_OK):
        pytest.skip(f"no qel-render at {path} (set QEL_RENDER)")
    return path


def program_env():
    """The environment for qel-render: without a sanitizer runtime preloaded
    for this interpreter (qel-render links its own, or none)."""
    return {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}


OIIO_TYPE = {np.dtype(np.uint8): oiio.UINT8, np.dtype(np.uint16): oiio.UINT16, np.dtype(np.float32): oiio.FLOAT}
SUFFIX = {np.dtype(np.uint8): ".png", np.dtype(np.uint16): ".png", np.dtype(np.float32): ".tif"}


def write_image(path, image):
    """Writes the samples as they are (straight alpha, no conversion)."""
    height, width, channels = image.shape
    spec = oiio.ImageSpec(width, height, channels, OIIO_TYPE[image.dtype])
    if channels == 4:
        spec.alpha_channel = 3
        spec.attribute("oiio:UnassociatedAlpha", 1)
    out = oiio.ImageOutput.create(str(path))
    assert out is not None and out.open(str(path), spec), oiio.geterror()
    assert out.write_image(np.ascontiguousarray(image)), out.geterror()
    out.close()


def read_image(path, dtype):
    config = oiio.ImageSpec()
    config.attribute("oiio:UnassociatedAlpha", 1)
    inp = oiio.ImageInput.open(str(path), config)
    assert inp is not None, oiio.geterror()
    pixels = inp.read_image(OIIO_TYPE[np.dtype(dtype)])
    inp.close()
    assert pixels is not None
    return np.asarray(pixels, dtype=dtype)


def options_of(values):
    """qel-render's options for radial_blur keywords (noise_layer: a file path)."""
    args = []
    for name, value in values.items():
        option = "--" + name.replace("_", "-")
        if isinstance(value, bool):
            text = "on" if value else "off"
        elif isinstance(value, tuple):
            text = f"{value[0]!r},{value[1]!r}"
        else:
            text = str(value)
        args.append(f"{option}={text}")
    return args


def render_with_qel_render(tmp_path, image, values, noise_layer=None, name="frame"):
    """What qel-render makes of the image's samples in a file, at the depth of the dtype."""
    suffix = SUFFIX[image.dtype]
    source = tmp_path / f"{name}_in{suffix}"
    result = tmp_path / f"{name}_out{suffix}"
    write_image(source, image)
    args = [qel_render_path()] + options_of(values)
    if noise_layer is not None:
        layer = tmp_path / f"{name}_noise{SUFFIX[noise_layer.dtype]}"
        write_image(layer, noise_layer)
        args.append(f"--noise-layer={layer}")
    run = subprocess.run(args + [str(source), str(result)], capture_output=True, text=True, timeout=300,
                         env=program_env())
    assert run.returncode == 0, run.stderr
    return read_image(result, image.dtype)


def make_image(dtype, height=64, width=96, seed=1):
    """Opaque shapes of several sizes, a soft-edged disc and a few bright
    pixels on transparency whose colour is not black; random channel values
    where they matter (every 16-bit value range, floats beyond 1)."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    rgba = np.zeros((height, width, 4), np.float64)
    rgba[..., :3] = rng.random((height, width, 3))  # colour under transparency
    big = (x - width * 0.35) ** 2 + (y - height * 0.45) ** 2 <= (min(width, height) * 0.25) ** 2
    rgba[big] = [0.9, 0.35, 0.1, 1.0]
    rgba[big, 1] += 0.5 * (y[big] / height)
    bar = (x > width * 0.72) & (x < width * 0.8) & (y > height * 0.1) & (y < height * 0.9)
    rgba[bar] = [0.2, 0.45, 1.0, 1.0]
    soft_d = np.hypot(x - width * 0.8, y - height * 0.2)
    soft = soft_d < min(width, height) * 0.15
    rgba[soft, :3] = [0.3, 1.0, 0.4]
    rgba[soft, 3] = np.clip(1.2 - soft_d[soft] / (min(width, height) * 0.15), 0, 1)
    dots = ((x // 3 + y // 3) % 7 == 0) & (y > height * 0.8)
    rgba[dots] = [1.0, 1.0, 1.0, 1.0]
    if dtype == np.uint8:
        return np.round(rgba * 255).astype(np.uint8)
    if dtype == np.uint16:
        samples = np.round(rgba * 65535).astype(np.uint16)
        noisy = rng.random((height, width)) < 0.3  # any 16-bit value, not only 8-bit steps
        samples[noisy] = rng.integers(0, 65536, (int(noisy.sum()), 4), dtype=np.uint16)
        return samples
    samples = rgba.astype(np.float32)
    samples[dots, :3] = 4.0  # lights beyond 1.0
    return samples


def make_noise(dtype, height=64, width=96):
    """A smooth luminance pattern of the image's size, RGB."""
    y, x = np.mgrid[0:height, 0:width]
    lum = 0.5 + 0.5 * np.sin(x / 7.0) * np.cos(y / 5.0)
    rgb = np.stack([lum, lum * 0.8, 1 - lum], axis=-1)
    full = {np.uint8: 255, np.uint16: 65535}.get(dtype)
    return (np.round(rgb * full).astype(dtype)) if full else rgb.astype(np.float32)
