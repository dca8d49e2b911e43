#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors

"""The frei0r plug-in in the tools that load it: FFmpeg's frei0r filter on
small PNG frames over a table of settings, each frame compared with
qel-render --depth 8 at the mapped values (identical, byte for byte); a
short video through FFmpeg with the filter; and melt applying it to a clip.

The mapping from frei0r fractions to the effect's values is read from
qel-render --list-params (the effect's declared ranges), never written here.

Kdenlive's description of the filter is checked against the same ranges
and against the parameters MLT reads from the plug-in.

Usage: test_frei0r_hosts.py --plugin-dir DIR --qel-render PATH --kdenlive-xml FILE
"""

import argparse
import math
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

ARGS = None


def run(args, **kwargs):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


def raw_rgba(path):
    """A still image's pixels, decoded by FFmpeg as 8-bit RGBA."""
    return run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgba", "-"]).stdout


def declared():
    """{option: (type, low, high)} from qel-render --list-params."""
    out = run([ARGS.qel_render, "--list-params"]).stdout.decode()
    params = {}
    for line in out.splitlines()[1:]:
        m = re.match(r"\s*\d+\s+\d+\s+--(\S+)\s+.*?\s(popup|point|slider|checkbox|float slider|angle|"
                     r"fixed slider|layer)\s+(.*)$", line)
        if not m:
            continue
        option, kind, rest = m.groups()
        r = re.match(r"(-?[\d.]+) to (-?[\d.]+)", rest)
        low, high = (float(r.group(1)), float(r.group(2))) if r else (0.0, 360.0)
        params[option] = (kind, low, high)
    return params


# The frei0r parameters in order, each a fraction (or a string, a position,
# a boolean) as a frei0r host would set it.
ORDER = ["blur-type", "center", "outer-strength", "outer-edge-fade", "inner-strength", "inner-edge-fade",
         "repeat-border", "ellipse-ratio", "ellipse-angle", "quality", "brightness-gain", "size-variation",
         "noise-variation", "noise-type", "seed", "offset", "thickness"]

DEFAULTS = {"blur-type": "zoom", "center": (0.5, 0.5), "repeat-border": True, "ellipse-ratio": 0.0,
            "ellipse-angle": 0.0, "quality": 4 / 49, "brightness-gain": 0.1, "noise-type": "smooth",
            "seed": 0.0, "offset": 0.0, "thickness": 9 / 99}

SETTINGS = [
    {"outer-strength": 0.05, "inner-strength": 0.02},
    {"blur-type": "rotation", "outer-strength": 0.03, "center": (0.3, 0.7)},
    {"center": (0.8, 0.25), "outer-strength": 0.1, "outer-edge-fade": 0.6, "inner-strength": 0.04,
     "inner-edge-fade": 0.3, "repeat-border": False},
    {"outer-strength": 0.06, "ellipse-ratio": 0.5, "ellipse-angle": 0.125},
    {"blur-type": "rotation", "outer-strength": 0.02, "quality": 0.3, "brightness-gain": 0.17},
    {"outer-strength": 0.08, "size-variation": 0.7},
    {"outer-strength": 0.07, "noise-variation": 0.6, "noise-type": "block", "seed": 0.31, "offset": 0.2,
     "thickness": 0.05},
    {"blur-type": "rotation", "outer-strength": 0.04, "inner-strength": 0.04, "noise-variation": 0.4,
     "seed": 0.777, "offset": 0.9, "thickness": 0.5, "center": (0.1, 0.1)},
]


def ffmpeg_params(setting):
    parts = []
    for name in ORDER:
        value = setting.get(name, DEFAULTS.get(name, 0.0))
        if isinstance(value, bool):
            parts.append("y" if value else "n")
        elif isinstance(value, tuple):
            parts.append("%r/%r" % value)
        elif isinstance(value, str):
            parts.append(value)
        else:
            parts.append(repr(float(value)))
    return "|".join(parts)


def qel_render_options(setting, params, width, height):
    """The same setting as qel-render options: each fraction f as
    low + f × (high - low) of the declared range, whole-number sliders
    rounded to the nearest."""
    options = []
    for name in ORDER:
        value = setting.get(name, DEFAULTS.get(name, 0.0))
        kind, low, high = params[name]
        if isinstance(value, bool):
            text = "on" if value else "off"
        elif isinstance(value, tuple):
            text = "%r,%r" % (value[0] * width, value[1] * height)
        elif isinstance(value, str):
            text = value
        else:
            mapped = low + value * (high - low)
            text = str(math.floor(mapped + 0.5)) if kind == "slider" else repr(mapped)
        options.append("--%s=%s" % (name, text))
    return options


class Frei0rHosts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.dir = cls.tmp.name
        cls.env = dict(os.environ, FREI0R_PATH=ARGS.plugin_dir)
        cls.params = declared()
        # A 96 x 64 RGBA frame of the bundled shapes: edges, transparency.
        cls.frame = os.path.join(cls.dir, "frame.png")
        examples = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "shapes.png")
        run(["ffmpeg", "-v", "error", "-i", examples, "-vf", "crop=96:64:100:80", "-pix_fmt", "rgba", cls.frame])

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def ffmpeg_frame(self, setting):
        return run(["ffmpeg", "-v", "error", "-i", self.frame, "-vf",
                    "frei0r=filter_name=qel_radial_blur:filter_params=" + ffmpeg_params(setting),
                    "-f", "rawvideo", "-pix_fmt", "rgba", "-"], env=self.env).stdout

    def test_ffmpeg_frames_equal_qel_render_at_8_bits(self):
        source = raw_rgba(self.frame)
        for i, setting in enumerate(SETTINGS):
            with self.subTest(setting=setting):
                out = os.path.join(self.dir, "qel_%d.png" % i)
                run([ARGS.qel_render, "--depth", "8"] + qel_render_options(setting, self.params, 96, 64) +
                    [self.frame, out])
                expected = raw_rgba(out)
                got = self.ffmpeg_frame(setting)
                self.assertEqual(len(got), 96 * 64 * 4)
                self.assertNotEqual(expected, source, "the setting left the frame as it was")
                self.assertTrue(got == expected, "FFmpeg's frame differs from qel-render's")

    def test_ffmpeg_at_any_width_padded_to_16_equals_qel_render(self):
        # FFmpeg 5.1 hands frei0r filters frames whose rows are padded when
        # the width is not a multiple of 16. Padded with transparent columns
        # to one before the filter and cropped after (the centre given as a
        # fraction of the padded width), the frame is qel-render's. Noise
        # Variation's pattern follows the frame's size: with it, the frame is
        # qel-render's of the padded frame, cropped.
        width, height, padded = 854, 480, 864
        frame = os.path.join(self.dir, "frame_854.png")
        frame_padded = os.path.join(self.dir, "frame_864.png")
        examples = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "shapes.png")
        run(["ffmpeg", "-v", "error", "-i", examples, "-vf", "scale=%d:%d" % (width, height), "-pix_fmt", "rgba",
             frame])
        run(["ffmpeg", "-v", "error", "-i", frame, "-vf", "pad=%d:%d:0:0:black@0" % (padded, height), "-pix_fmt",
             "rgba", frame_padded])
        source = raw_rgba(frame)
        for i, setting in enumerate(SETTINGS):
            with self.subTest(setting=setting):
                cx, cy = setting.get("center", DEFAULTS["center"])
                on_padded = dict(setting, center=(cx * width / padded, cy))
                out = os.path.join(self.dir, "qel_854_%d.png" % i)
                if setting.get("noise-variation"):
                    run([ARGS.qel_render, "--depth", "8"] +
                        qel_render_options(on_padded, self.params, padded, height) + [frame_padded, out])
                    expected = run(["ffmpeg", "-v", "error", "-i", out, "-vf", "crop=%d:%d:0:0" % (width, height),
                                    "-f", "rawvideo", "-pix_fmt", "rgba", "-"]).stdout
                else:
                    run([ARGS.qel_render, "--depth", "8"] +
                        qel_render_options(setting, self.params, width, height) + [frame, out])
                    expected = raw_rgba(out)
                got = run(["ffmpeg", "-v", "error", "-i", frame, "-vf",
                           "format=rgba,pad=ceil(iw/16)*16:ih:0:0:black@0,frei0r=filter_name=qel_radial_blur:"
                           "filter_params=" + ffmpeg_params(on_padded) + ",crop=%d:%d:0:0" % (width, height),
                           "-f", "rawvideo", "-pix_fmt", "rgba", "-"], env=self.env).stdout
                self.assertEqual(len(got), width * height * 4)
                self.assertNotEqual(expected, source, "the setting left the frame as it was")
                self.assertTrue(got == expected, "FFmpeg's padded frame differs from qel-render's")

    def test_the_readmes_ffmpeg_examples_give_the_values_they_name(self):
        readme = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")
        with open(readme) as f:
            text = f.read()
        examples = re.findall(r"filter_params=([^\"]+)\"", text)
        rotation = [e for e in examples if e.startswith("rotation|")]
        self.assertEqual(len(rotation), 1, examples)
        self.assertIn("Rotation blur, Strength 100, Quality 10", text)
        out = os.path.join(self.dir, "readme_rotation.png")
        run([ARGS.qel_render, "--depth", "8", "--blur-type", "rotation", "--outer-strength", "100", "--quality", "10",
             self.frame, out])
        got = run(["ffmpeg", "-v", "error", "-i", self.frame, "-vf",
                   "frei0r=filter_name=qel_radial_blur:filter_params=" + rotation[0],
                   "-f", "rawvideo", "-pix_fmt", "rgba", "-"], env=self.env).stdout
        self.assertTrue(got == raw_rgba(out), "the README's Quality 10 is not Quality 10")

    def test_a_short_video_through_ffmpeg(self):
        clip = os.path.join(self.dir, "clip.mkv")
        out = os.path.join(self.dir, "clip_blur.mkv")
        run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=80x48:rate=25:duration=0.4",
             "-c:v", "ffv1", clip])
        run(["ffmpeg", "-v", "error", "-i", clip, "-vf",
             "frei0r=filter_name=qel_radial_blur:filter_params=" + ffmpeg_params(SETTINGS[1]),
             "-c:v", "ffv1", "-pix_fmt", "bgra", out], env=self.env)
        probe = run(["ffprobe", "-v", "error", "-count_frames", "-show_entries",
                     "stream=width,height,nb_read_frames", "-of", "csv=p=0", out]).stdout.decode().strip()
        self.assertEqual(probe, "80,48,10")

    def test_melt_applies_the_filter_to_a_clip(self):
        # A profile of the frame's own size, so that MLT does not scale it.
        profile = os.path.join(self.dir, "profile")
        with open(profile, "w") as f:
            # (melt 7.12 fails on a profile without a description.)
            f.write("description=96x64\nwidth=96\nheight=64\nprogressive=1\nsample_aspect_num=1\nsample_aspect_den=1\n"
                    "display_aspect_num=3\ndisplay_aspect_den=2\nframe_rate_num=25\nframe_rate_den=1\n"
                    "colorspace=709\n")
        env = self.env

        def melt(*filter_args):
            out = os.path.join(self.dir, "melt_%d.mkv" % len(os.listdir(self.dir)))
            args = ["melt", "-silent", "-profile", profile, self.frame, "out=2"]
            if filter_args:
                args += ["-filter", "frei0r.qel_radial_blur"] + list(filter_args)
            run(args + ["-consumer", "avformat:" + out, "vcodec=ffv1", "an=1"], env=env)
            return run(["ffmpeg", "-v", "error", "-i", out, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba",
                        "-"]).stdout

        query = run(["melt", "-query", "filter=frei0r.qel_radial_blur"], env=env).stdout.decode()
        self.assertIn("title: outer_strength", query)
        self.assertIn("description: Zoom and rotation blur around a center", query)
        plain = melt()
        blurred = melt("outer_strength=0.1")
        self.assertEqual(len(blurred), 96 * 64 * 4)
        self.assertNotEqual(blurred, plain)
        self.assertEqual(melt("2=0.1"), blurred)  # by index, as MLT also names them
        self.assertEqual(melt("outer_strength=0"), plain)

    def test_kdenlive_description_shows_the_real_ranges(self):
        effect = ElementTree.parse(ARGS.kdenlive_xml).getroot()
        self.assertEqual(effect.get("tag"), "frei0r.qel_radial_blur")
        query = run(["melt", "-query", "filter=frei0r.qel_radial_blur"], env=self.env).stdout.decode()
        titles = re.findall(r"title: (\w+)", query)[1:]
        names = [p.get("name") for p in effect.findall("parameter")]
        self.assertEqual(names, [t for t in titles if t != "center"])
        for p in effect.findall("parameter"):
            option = p.get("name").replace("_", "-")
            kind, low, high = self.params[option]
            self.assertTrue(p.findtext("name"), option)
            if p.get("type") == "constant":
                # Kdenlive shows MLT's v as v × factor + offset: 0 and 1 are the range's ends.
                self.assertEqual((float(p.get("offset")), float(p.get("offset")) + float(p.get("factor"))),
                                 (low, high), option)
                self.assertEqual((float(p.get("min")), float(p.get("max"))), (low, high), option)
        by_name = {p.get("name"): p for p in effect.findall("parameter")}
        self.assertEqual(by_name["quality"].get("default"), "5")
        self.assertEqual(by_name["blur_type"].get("paramlist"), "zoom;rotation")
        self.assertEqual(by_name["noise_type"].get("paramlist"), "smooth;block")
        self.assertEqual(by_name["repeat_border"].get("default"), "1")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--plugin-dir", required=True)
    parser.add_argument("--qel-render", required=True)
    parser.add_argument("--kdenlive-xml", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
