# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
"""Qel RadialBlur for numpy arrays: zoom and rotation blur around a centre.

    import qel_radialblur
    out = qel_radialblur.radial_blur(image, outer_strength=60, inner_strength=15)

radial_blur() takes an H x W x 4 (RGBA, straight alpha) or H x W x 3 (RGB)
array of uint8, uint16 or float32 samples and the effect's parameters as
keywords; it returns a new array and renders exactly what qel-render renders
from a file of the same samples. params() lists the parameters with their
ranges and defaults.
"""
from ._qel_radialblur import __version__, memory_limit, params, radial_blur, set_memory_limit

__all__ = ["__version__", "memory_limit", "params", "radial_blur", "set_memory_limit"]
