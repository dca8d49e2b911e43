#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors

"""qel:radial-blur in the programs that load GEGL operations: the gegl
program and a graph built from Python through GEGL's introspection binding,
with GEGL_PATH at the build folder. Over a table of settings each result
equals qel-render --depth 32 on the same floats, bit for bit.

The input is a float TIFF with straight alpha, written here with
OpenImageIO: qel-render reads its floats as they are stored, GEGL's TIFF
loader hands them on as "R'G'B'A float" (the operation's own format, so no
conversion touches them), and the Python graph takes the same floats from
memory. GEGL's TIFF saver writes the operation's floats as they are, and
OpenImageIO reads both outputs back. An 8-bit PNG would not do: GEGL
converts 8-bit values to float in its own way, which may differ from
qel-render's v / 255 in the last bit.

The properties GEGL lists are checked against qel-render --list-params (the
effect's declared ranges).

Usage: test_gegl_hosts.py --module-dir DIR --gegl-dir DIR --qel-render PATH
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ARGS = None
Gegl = None
np = None
oiio = None

WIDTH, HEIGHT = 96, 64
# What 16.16 fixed point holds: the range of points and of angles declared without one.
FIXED = (-32768.0, (2 ** 31 - 1) / 65536)
FORMAT = "R'G'B'A float"


def run(args, **kwargs):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


def gegl_env():
    env = dict(os.environ)
    env["GEGL_PATH"] = ARGS.module_dir + os.pathsep + ARGS.gegl_dir
    return env


def pattern(width, height, seed=0):
    """Straight RGBA floats: a disc with a soft edge and a bar brighter than
    white on transparency (colour kept under no alpha), values of every kind."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    fx, fy = (x + 0.5) / width, (y + 0.5) / height
    d = np.hypot(fx - 0.35, fy - 0.45)
    img = np.zeros((height, width, 4), np.float32)
    img[..., 0] = np.mod(fx * 1.7 + seed * 0.13, 1.25)
    img[..., 1] = 0.2 + 0.6 * fy
    img[..., 2] = np.mod((x * 7 + y * 3 + seed) * 0.01, 1.0)
    img[..., 3] = np.clip((0.26 - d) / 0.06, 0, 1)
    bar = (fx > 0.7) & (fx < 0.8) & (fy > 0.1) & (fy < 0.9)
    img[bar, 0] = 2.5
    img[bar, 3] = 1.0
    return img


def write_float_tiff(path, img):
    spec = oiio.ImageSpec(img.shape[1], img.shape[0], 4, "float")
    spec.attribute("oiio:UnassociatedAlpha", 1)
    out = oiio.ImageOutput.create(path)
    assert out.open(path, spec), oiio.geterror()
    assert out.write_image(img), out.geterror()
    out.close()


def read_float_image(path):
    config = oiio.ImageSpec()
    config.attribute("oiio:UnassociatedAlpha", 1)
    inp = oiio.ImageInput.open(path, config)
    assert inp, oiio.geterror()
    data = inp.read_image(0, 0, 0, 4, "float")
    inp.close()
    return np.ascontiguousarray(data, np.float32)


def declared():
    """{option: (kind, low, high, default)} from qel-render --list-params."""
    out = run([ARGS.qel_render, "--list-params"]).stdout.decode()
    params = {}
    for line in out.splitlines()[1:]:
        m = re.match(r"\s*\d+\s+\d+\s+--(\S+)\s+.*?\s(popup|point|slider|checkbox|float slider|angle|"
                     r"fixed slider|layer)\s+(.*)$", line)
        if m:
            option, kind, rest = m.groups()
            params[option] = (kind, rest)
    return params


# Settings as GEGL properties; qel-render gets the same values under the
# same names (the Center as --center X,Y when center-middle is off).
SETTINGS = [
    {"outer-strength": 30, "inner-strength": 8},
    {"blur-type": "rotation", "outer-strength": 25, "center-middle": False, "center-x": 20.5, "center-y": 50.25},
    {"outer-strength": 40, "outer-edge-fade": 60, "inner-strength": 12, "inner-edge-fade": 30,
     "repeat-border": False, "brightness-gain": 1.7},
    {"outer-strength": 35, "ellipse-ratio": 2.5, "ellipse-angle": 33.5, "quality": 12.5},
    {"outer-strength": 45, "size-variation": 70},
    {"blur-type": "rotation", "outer-strength": 30, "noise-variation": 60, "noise-type": "block", "seed": 17,
     "offset": 90, "thickness": 6},
    {"outer-strength": 50, "center-middle": False, "center-x": -30, "center-y": 10, "noise-variation": 40,
     "seed": 999, "offset": -45.5},
]
LAYER_SETTING = {"outer-strength": 50, "noise-variation": 100, "noise-type": "layer"}


def qel_render_args(setting):
    args = []
    for name, value in setting.items():
        if name in ("center-middle", "center-x", "center-y"):
            continue
        if isinstance(value, bool):
            value = "on" if value else "off"
        args.append("--%s=%s" % (name, value))
    if setting.get("center-middle", True) is False:
        args.append("--center=%s,%s" % (setting["center-x"], setting["center-y"]))
    return args


def gegl_program_args(setting):
    args = []
    for name, value in setting.items():
        if isinstance(value, bool):
            value = "true" if value else "false"
        args.append("%s=%s" % (name, value))
    return args


class Fixture(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="qel-gegl-")
        cls.dir = cls.tmp.name
        cls.image = pattern(WIDTH, HEIGHT)
        cls.noise = pattern(WIDTH, HEIGHT, seed=5)
        cls.input = os.path.join(cls.dir, "in.tif")
        cls.noise_path = os.path.join(cls.dir, "noise.tif")
        write_float_tiff(cls.input, cls.image)
        write_float_tiff(cls.noise_path, cls.noise)
        cls.expected = {}

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def qel_render(self, setting, layer=False):
        key = repr(sorted(setting.items())) + repr(layer)
        if key not in self.expected:
            out = os.path.join(self.dir, "qel-%d.tif" % len(self.expected))
            extra = ["--noise-layer", self.noise_path] if layer else []
            run([ARGS.qel_render, "--depth", "32"] + qel_render_args(setting) + extra + [self.input, out])
            self.expected[key] = read_float_image(out)
        return self.expected[key]


class GeglProgram(Fixture):
    def test_lists_the_operation(self):
        out = run(["gegl", "--list-all"], env=gegl_env()).stdout.decode().split()
        self.assertIn("qel:radial-blur", out)
        # (gegl --info prints a pointer among the keys as if it were text.)
        info = run(["gegl", "--info", "qel:radial-blur"], env=gegl_env()).stdout.decode(errors="replace")
        for name in ("blur-type", "center-middle", "center-x", "outer-strength", "noise-type", "thickness"):
            self.assertRegex(info, r"\n%s\s+\[" % name)

    def test_renders_as_qel_render(self):
        # A few of the settings (the Python graph takes them all): zoom,
        # rotation off the middle, fades without a repeated border.
        for i, setting in enumerate(SETTINGS[:3]):
            with self.subTest(setting=setting):
                out = os.path.join(self.dir, "gegl-%d.tif" % i)
                r = run(["gegl", self.input, "-o", out, "--", "qel:radial-blur"] + gegl_program_args(setting),
                        env=gegl_env())
                self.assertNotIn(b"qel:radial-blur", r.stderr)
                got = read_float_image(out)
                self.assertEqual(got.tobytes(), self.qel_render(setting).tobytes())

    def test_the_aux_input_is_the_noise_layer(self):
        out = os.path.join(self.dir, "gegl-layer.tif")
        run(["gegl", self.input, "-o", out, "--", "qel:radial-blur"] + gegl_program_args(LAYER_SETTING) +
            ["aux=[", "gegl:load", "path=" + self.noise_path, "]"], env=gegl_env())
        got = read_float_image(out)
        self.assertEqual(got.tobytes(), self.qel_render(LAYER_SETTING, layer=True).tobytes())
        self.assertNotEqual(got.tobytes(), self.qel_render(LAYER_SETTING).tobytes())


def buffer_of(img):
    height, width = img.shape[:2]
    buf = Gegl.Buffer.new(FORMAT, 0, 0, width, height)
    buf.set(Gegl.Rectangle.new(0, 0, width, height), FORMAT, img.tobytes())
    return buf


def set_properties(node, setting):
    # GEGL's node takes each value as its property's type has it (an enum by its nick).
    for name, value in setting.items():
        node.set_property(name, value)


def render_graph(img, setting, noise=None):
    """The image through qel:radial-blur in a graph built here: a buffer
    source, the operation (the noise layer on its aux input), a buffer writer."""
    height, width = img.shape[:2]
    graph = Gegl.Node()
    source = graph.create_child("gegl:buffer-source")
    source.set_property("buffer", buffer_of(img))
    blur = graph.create_child("qel:radial-blur")
    set_properties(blur, setting)
    out = Gegl.Buffer.new(FORMAT, 0, 0, width, height)
    sink = graph.create_child("gegl:write-buffer")
    sink.set_property("buffer", out)
    source.link(blur)
    blur.link(sink)
    if noise is not None:
        layer = graph.create_child("gegl:buffer-source")
        layer.set_property("buffer", buffer_of(noise))
        layer.connect_to("output", blur, "aux")
    sink.process()
    data = out.get(Gegl.Rectangle.new(0, 0, width, height), 1.0, FORMAT, Gegl.AbyssPolicy.NONE)
    return np.frombuffer(data, np.float32).reshape(height, width, 4)


class PythonGraph(Fixture):
    def test_renders_as_qel_render(self):
        for setting in SETTINGS:
            with self.subTest(setting=setting):
                self.assertEqual(render_graph(self.image, setting).tobytes(), self.qel_render(setting).tobytes())
        got = render_graph(self.image, LAYER_SETTING, noise=self.noise)
        self.assertEqual(got.tobytes(), self.qel_render(LAYER_SETTING, layer=True).tobytes())

    def test_properties_and_ranges_are_the_declared_ones(self):
        specs = {s.name: s for s in Gegl.Operation.list_properties("qel:radial-blur")}
        params = declared()
        shown = {}
        for option, (kind, rest) in params.items():
            if kind == "layer":
                self.assertNotIn(option, specs)  # the aux input instead
                continue
            if kind == "point":
                for name in ("center-middle", "center-x", "center-y"):
                    self.assertIn(name, specs)
                self.assertTrue(specs["center-middle"].default_value)
                self.assertIn("50 %, 50 % of the layer", rest)
                self.assertEqual((specs["center-x"].minimum, specs["center-x"].maximum), FIXED)
                continue
            spec = specs[option]
            shown[option] = spec
            if kind == "popup":
                nicks = [v.value_nick for _, v in sorted(spec.enum_class.__enum_values__.items())]
                choices, default = rest.split()
                self.assertEqual("|".join(nicks), choices.lower())
                self.assertEqual(spec.default_value.value_nick, default.lower())
            elif kind == "checkbox":
                self.assertEqual(spec.default_value, rest.split()[-1] == "on")
            elif kind == "angle":
                self.assertTrue(rest.startswith("any (degrees)"), rest)
                self.assertEqual((spec.minimum, spec.maximum, spec.default_value), FIXED + (float(rest.split()[-1]),))
            else:
                m = re.match(r"(-?[\d.]+) to (-?[\d.]+)(?: %)?\s+(-?[\d.]+)", rest)
                self.assertIsNotNone(m, rest)
                low, high, default = (float(g) for g in m.groups())
                self.assertEqual((spec.minimum, spec.maximum, spec.default_value), (low, high, default), option)
        self.assertEqual(len(specs), len(shown) + 3)

    def test_graphs_on_two_threads(self):
        """Two graphs rendering at once: each equals its render alone."""
        big = pattern(640, 480)
        settings = [{"outer-strength": 80}, {"blur-type": "rotation", "outer-strength": 40}]
        start = time.monotonic()
        alone = [render_graph(big, s) for s in settings]
        one_after_other = time.monotonic() - start
        results = [None, None]

        def work(i):
            results[i] = render_graph(big, settings[i])

        threads = [threading.Thread(target=work, args=(i,)) for i in range(2)]
        start = time.monotonic()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        together = time.monotonic() - start
        print("\ntwo 640 x 480 renders: %.2f s one after the other, %.2f s at once" % (one_after_other, together))
        for a, b in zip(alone, results):
            self.assertEqual(a.tobytes(), b.tobytes())


def main():
    global ARGS, Gegl, np, oiio
    parser = argparse.ArgumentParser()
    parser.add_argument("--module-dir", required=True)
    parser.add_argument("--gegl-dir", required=True)
    parser.add_argument("--qel-render", required=True)
    ARGS, rest = parser.parse_known_args()
    # The binding loads modules from GEGL_PATH when GEGL starts.
    os.environ["GEGL_PATH"] = gegl_env()["GEGL_PATH"]
    import gi
    gi.require_version("Gegl", "0.4")
    from gi.repository import Gegl as gegl_module
    import numpy
    import OpenImageIO
    Gegl, np, oiio = gegl_module, numpy, OpenImageIO
    Gegl.init(None)
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False).result
    Gegl.exit()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
