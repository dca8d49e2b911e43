#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors

"""Tests of qel-farm: an animation rendered in chunks on a Dask cluster is the
one qel-render renders in a single run; failed chunks are tried again, then
named; a wrong command line is refused before anything runs.

    /usr/bin/python3 farm/tests/test_qel_farm.py [--qel-farm PATH] [--qel-render PATH] [unittest options]

PATHs default to $QEL_FARM and $QEL_RENDER, else farm/qel-farm and
build/linux/cli/qel-render of this source tree. The retry, failure and
interruption tests run fake-qel-render (beside this file), mostly on a
cluster of their own reached with --scheduler; the others let qel-farm
start its local cluster.
"""

import argparse
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
QEL_FARM = os.environ.get("QEL_FARM", os.path.join(SOURCE, "farm", "qel-farm"))
QEL_RENDER = os.environ.get("QEL_RENDER", os.path.join(SOURCE, "build", "linux", "cli", "qel-render"))


def run_farm(options, render_args, cwd):
    return subprocess.run([QEL_FARM, *options, "--", *render_args], cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=300)


def write_png(path, width, height, seed):
    """An 8-bit RGBA PNG of a pattern that differs with `seed`."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(v for x in range(width)
                                  for v in ((x * 4 + seed) % 256, (y * 5) % 256, (x * y + seed * 7) % 256, 255))
                    for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def files_in(folder):
    return {name: read(os.path.join(folder, name), "rb") for name in sorted(os.listdir(folder))}


class TempFolder(unittest.TestCase):
    def setUp(self):
        self.new_folder()

    def assert_only_own_lines(self, stderr):
        """No warnings or tracebacks of the cluster's."""
        for line in stderr.splitlines():
            self.assertTrue(line.startswith("qel-farm: "), stderr)

    def new_folder(self):
        """A new empty folder for each case of a table."""
        self.folder = tempfile.mkdtemp(prefix="qel-farm-test-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def path(self, *names):
        return os.path.join(self.folder, *names)


class RealRender(TempFolder):
    """With the real qel-render, on the local cluster qel-farm starts."""

    def setUp(self):
        super().setUp()
        self.assertTrue(os.access(QEL_RENDER, os.X_OK), f"no qel-render at {QEL_RENDER}")

    def test_chunks_give_the_files_of_a_single_run(self):
        # (input, qel-render's animation options, chunk size, chunks expected)
        cases = [
            ("in.png", ["--frames", "7", "--outer-strength", "1=0,4=80,7=30", "--center", "10,10:50,40"], 3,
             ["1-3", "4-6", "7-7"]),
            ("seq/in_####.png", ["--outer-strength", "0:60"], 2, ["1001-1002", "1003-1004", "1005-1005"]),
        ]
        write_png(self.path("in.png"), 64, 48, 0)
        os.mkdir(self.path("seq"))
        for frame in range(1001, 1006):
            write_png(self.path("seq", f"in_{frame}.png"), 64, 48, frame)
        for case, (source, options, chunk_size, chunks) in enumerate(cases):
            with self.subTest(source=source):
                single, farmed = self.path(f"single{case}"), self.path(f"farmed{case}")
                os.mkdir(single)
                os.mkdir(farmed)
                args = [*options, source]
                done = subprocess.run([QEL_RENDER, *args, f"single{case}/out_####.png"], cwd=self.folder,
                                      capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stderr)
                done = run_farm(["--workers", "2", "--chunk-size", str(chunk_size), "--qel-render", QEL_RENDER],
                                [*args, f"farmed{case}/out_####.png"], self.folder)
                self.assertEqual(done.returncode, 0, done.stderr)
                for chunk in chunks:
                    self.assertIn(f"qel-farm: chunk {chunk} done (", done.stderr)
                self.assert_only_own_lines(done.stderr)
                expected = files_in(single)
                self.assertEqual(files_in(farmed), expected)  # every frame, byte for byte, and nothing else
                self.assertEqual(len(expected), 5 if source.startswith("seq") else 7)
                self.assertEqual(len(set(expected.values())), len(expected), "the frames should differ")

    def test_an_animation_that_cannot_be_chunked_is_refused_before_the_cluster_starts(self):
        write_png(self.path("in.png"), 64, 48, 0)
        # (qel-render arguments, what qel-render says)
        cases = [
            (["--frames", "5", "in.png", "out.mp4"], "a video is written whole"),
            (["in.png", "out_####.png"], "not an animation"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                done = run_farm(["--qel-render", QEL_RENDER], args, self.folder)
                self.assertEqual(done.returncode, 1)
                self.assertRegex(done.stderr, f"^qel-farm: qel-render: .*{message}")
                self.assertEqual(done.stderr.count("\n"), 1)  # and no line of the cluster's
                self.assertEqual(os.listdir(self.folder), ["in.png"])


class FakeRender(TempFolder):
    """With fake-qel-render, on a cluster of this test's own."""

    @classmethod
    def setUpClass(cls):
        import logging
        import warnings
        import distributed
        # Its scheduler's HTTP server takes Dask's usual port 8787 where it
        # is free, as another cluster on the machine would.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)  # of the Tornado version Debian has
            cls.cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                                   dashboard_address=None, silence_logs=logging.ERROR)
        cls.tools = tempfile.mkdtemp(prefix="qel-farm-test-tools-")
        cls.fake = os.path.join(cls.tools, "fake-qel-render")
        shutil.copyfile(os.path.join(HERE, "fake-qel-render"), cls.fake)
        os.chmod(cls.fake, 0o755)

    @classmethod
    def tearDownClass(cls):
        cls.cluster.close()
        shutil.rmtree(cls.tools, ignore_errors=True)

    def farm(self, options, render_args):
        return run_farm(["--scheduler", self.cluster.scheduler_address, "--qel-render", self.fake, *options],
                        render_args, self.folder)

    def calls(self):
        """Each fake-qel-render run: its process id, path and arguments."""
        if not os.path.exists(self.path("calls.jsonl")):
            return []
        with open(self.path("calls.jsonl")) as log:
            return [json.loads(line) for line in log]

    def chunk_runs(self):
        """Each rendering run as "C-D", with " skip" when it had --skip-existing, sorted."""
        runs = []
        for call in self.calls():
            args = call["args"]
            if "--chunk" in args and "--list-frames" not in args:
                runs.append(args[args.index("--chunk") + 1] + (" skip" if "--skip-existing" in args else ""))
        return sorted(runs, key=lambda run: [int(n) for n in run.split()[0].split("-")] + [run])

    def frame_files(self):
        return {name: read(self.path(name)).strip()
                for name in os.listdir(self.folder) if name.startswith("frame_")}

    def test_failed_chunks_are_tried_again_then_named(self):
        fresh = {f"frame_{n}.txt": f"rendered {n}" for n in range(1, 8)}
        # Frames 1 to 7 in chunks of 3: 1-3, 4-6, 7-7.
        cases = [
            # failing once after frame 4: tried again from frame 5, with no
            # --skip-existing (which would keep the files of an earlier render)
            dict(name="once, mid-chunk", fail=["--fail-at", "5", "--fail-times", "1"], rc=0,
                 runs=["1-3", "4-6", "5-6", "7-7"]),
            dict(name="once, at the chunk's first frame", fail=["--fail-at", "4", "--fail-times", "1"], rc=0,
                 runs=["1-3", "4-6", "4-6", "7-7"]),
            dict(name="once, over an earlier render's files", fail=["--fail-at", "5", "--fail-times", "1"],
                 earlier=range(1, 8), rc=0, runs=["1-3", "4-6", "5-6", "7-7"]),
            # the user's own --skip-existing is passed on, on the second try too
            dict(name="once, skipping existing files", fail=["--fail-at", "5", "--fail-times", "1"],
                 earlier=[1, 6], skip=True, rc=0, runs=["1-3 skip", "4-6 skip", "5-6 skip", "7-7 skip"],
                 files={**fresh, "frame_1.txt": "earlier 1", "frame_6.txt": "earlier 6"}),
            dict(name="always", fail=["--fail-at", "5"], rc=1, runs=["1-3", "4-6", "5-6", "7-7"],
                 files={name: text for name, text in fresh.items() if name not in ("frame_5.txt", "frame_6.txt")},
                 message="qel-farm: 1 chunk failed: 4-6 (qel-render: frame 5: failed on purpose; "
                         "frames before it are written and kept)\n"),
            dict(name="always, two chunks", fail=["--fail-at", "7,1"], rc=1, runs=["1-3", "1-3", "4-6", "7-7", "7-7"],
                 files={name: text for name, text in fresh.items() if name not in ("frame_1.txt", "frame_2.txt",
                                                                                    "frame_3.txt", "frame_7.txt")},
                 message="qel-farm: 2 chunks failed: 1-3 (qel-render: frame 1: failed on purpose; frames before "
                         "it are written and kept), 7-7 (qel-render: frame 7: failed on purpose; frames before it "
                         "are written and kept)\n"),
            dict(name="always, every chunk alike", fail=["--render-error", "--outer-strength: 'abc' is not a number"],
                 rc=1, runs=["1-3", "1-3", "4-6", "4-6", "7-7", "7-7"], files={},
                 message="qel-farm: 3 chunks failed: 1-3, 4-6, 7-7 (qel-render: --outer-strength: 'abc' is not a "
                         "number)\n"),
            dict(name="ending by a signal", fail=["--abort-at", "2"], rc=1, runs=["1-3", "2-3", "4-6", "7-7"],
                 files={name: text for name, text in fresh.items() if name not in ("frame_2.txt", "frame_3.txt")},
                 message="qel-farm: 1 chunk failed: 1-3 (qel-render ended by signal 6 (Aborted))\n"),
        ]
        for case in cases:
            with self.subTest(case["name"]):
                self.new_folder()
                for n in case.get("earlier", []):
                    with open(self.path(f"frame_{n}.txt"), "w") as f:
                        f.write(f"earlier {n}\n")
                skip = ["--skip-existing"] if case.get("skip") else []
                done = self.farm(["--chunk-size", "3"], ["--frames", "1-7", *case["fail"], *skip, "."])
                self.assertEqual(done.returncode, case["rc"], done.stderr)
                self.assertEqual(self.chunk_runs(), case["runs"])
                self.assertEqual(self.frame_files(), case.get("files", fresh))
                self.assertEqual([f for f in os.listdir(self.folder) if f.startswith(".qel-")], [])
                if "message" in case:
                    self.assertTrue(done.stderr.endswith(case["message"]), done.stderr)
                else:
                    self.assertIn("qel-farm: frames 1-7 done in 3 chunks", done.stderr)

    def test_errors_of_the_frame_list_end_the_run_before_the_cluster(self):
        # (qel-farm's options, qel-render's arguments, the message)
        cases = [
            ([], ["--frames", "1-7", "--list-error", "INPUT and OUTPUT make one still, not an animation", "."],
             "qel-farm: qel-render: INPUT and OUTPUT make one still, not an animation\n"),
            (["--qel-render", "/nonexistent/qel-render"], ["--frames", "1-7", "."],
             "qel-farm: cannot run '/nonexistent/qel-render': No such file or directory\n"),
        ]
        for options, args, message in cases:
            with self.subTest(message=message):
                done = self.farm(options, args)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stderr, message)
                self.assertEqual(self.chunk_runs(), [])

    def test_an_interrupted_run_stops_its_renders(self):
        # Ctrl-C on a terminal reaches every process of the job (qel-farm
        # with the local cluster it started); a signal may also reach
        # qel-farm alone (with a cluster elsewhere).
        cases = [("qel-farm alone", True), ("the terminal's job", False)]
        for name, alone in cases:
            with self.subTest(name):
                self.new_folder()
                options = ["--scheduler", self.cluster.scheduler_address] if alone else ["--workers", "2"]
                farm = subprocess.Popen([QEL_FARM, *options, "--qel-render", self.fake, "--chunk-size", "2", "--",
                                         "--frames", "1-8", "--sleep", "60", "."], cwd=self.folder,
                                        stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                        start_new_session=True)
                try:
                    self.wait_for(lambda: len(self.chunk_runs()) >= 2, "two chunks to start")
                    if alone:
                        farm.send_signal(signal.SIGINT)
                    else:
                        os.killpg(farm.pid, signal.SIGINT)
                    stderr = farm.communicate(timeout=60)[1]
                finally:
                    if farm.poll() is None:
                        farm.kill()
                self.assertEqual(farm.returncode, 130, stderr)
                self.assertTrue(stderr.endswith("qel-farm: interrupted\n"), stderr)
                self.assert_only_own_lines(stderr)
                for call in self.calls():
                    self.wait_for(lambda: not running(call["pid"]), f"fake-qel-render {call['args']} to stop")
                self.assertEqual(self.frame_files(), {})

    def wait_for(self, condition, what):
        for _ in range(600):
            if condition():
                return
            time.sleep(0.1)
        self.fail(f"waited too long for {what}")


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


class Usage(TempFolder):
    def test_wrong_command_lines_are_refused_before_anything_runs(self):
        fake = os.path.join(HERE, "fake-qel-render")
        animation = ["--frames", "1-7", "."]
        # (qel-farm's options, qel-render's arguments or None for no "--", the message)
        cases = [
            (["--chunk-size", "0"], animation, "--chunk-size needs a whole number of at least 1, not '0'"),
            (["--chunk-size=2.5"], animation, "--chunk-size needs a whole number of at least 1, not '2.5'"),
            (["--workers", "-1"], animation, "--workers needs a whole number of at least 1, not '-1'"),
            (["--workers"], animation, "--workers needs a value"),
            (["--frames", "7"], None, "expected -- and qel-render's arguments after qel-farm's options"),
            (["--bogus"], animation, "unknown option '--bogus'"),
            (["--scheduler", "somehost:8786"], animation, "--scheduler needs an address like tcp://HOST:PORT"),
            (["--scheduler", "tcp://somehost:8786", "--workers", "2"], animation,
             "--scheduler and --workers exclude each other"),
            ([], [], "no qel-render arguments after --"),
            ([], ["--chunk", "1-3", *animation], "leave --chunk out of qel-render's arguments"),
            ([], ["--chunk=1-3", *animation], "leave --chunk out of qel-render's arguments"),
            ([], ["--list-frames", *animation], "leave --list-frames out of qel-render's arguments"),
        ]
        for options, args, message in cases:
            with self.subTest(options=options, args=args):
                command = [QEL_FARM, "--qel-render", fake, *options] + (["--", *args] if args is not None else [])
                done = subprocess.run(command, cwd=self.folder, capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 2)
                self.assertRegex(done.stderr, f"^qel-farm: {message}")
                self.assertEqual(done.stderr.count("\n"), 1)
                self.assertEqual(os.listdir(self.folder), [])  # fake-qel-render never ran

    def test_the_qel_render_beside_qel_farm_is_the_default_then_the_one_on_path(self):
        # (where qel-farm is, whether a qel-render is beside it, the one expected to run)
        cases = [
            ("bin/qel-farm", True, "bin/qel-render"),
            ("link/qel-farm", True, "bin/qel-render"),  # a link to bin/qel-farm
            ("alone/qel-farm", False, "path/qel-render"),
        ]
        for farm, beside, expected in cases:
            with self.subTest(farm=farm):
                self.new_folder()
                for folder in ("bin", "link", "alone", "path", "work"):
                    os.mkdir(self.path(folder))
                real_farm = self.path("bin" if beside else "alone", "qel-farm")
                shutil.copyfile(QEL_FARM, real_farm)
                os.chmod(real_farm, 0o755)
                os.symlink(real_farm, self.path("link", "qel-farm"))
                for folder in (["bin"] if beside else []) + ["path"]:
                    shutil.copyfile(os.path.join(HERE, "fake-qel-render"), self.path(folder, "qel-render"))
                    os.chmod(self.path(folder, "qel-render"), 0o755)
                env = dict(os.environ, PATH=self.path("path") + os.pathsep + os.environ.get("PATH", ""))
                done = subprocess.run([self.path(farm), "--", "--frames", "1-3", "--list-error", "stop here", "."],
                                      cwd=self.path("work"), env=env, capture_output=True, text=True, timeout=60)
                self.assertEqual(done.stderr, "qel-farm: qel-render: stop here\n")
                self.assertEqual([json.loads(line)["program"] for line in read(self.path("work", "calls.jsonl"))
                                  .splitlines()], [self.path(expected)])

    def test_help(self):
        done = subprocess.run([QEL_FARM, "--help"], capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0)
        self.assertTrue(done.stdout.startswith("Usage: qel-farm "), done.stdout)

    def test_qel_renders_own_help_passes_through(self):
        # What qel-render prints for these, with its exit status, and no cluster started.
        for args in (["--help"], ["--version"], ["--outer-strength", "5", "--help"], ["--list-params"]):
            with self.subTest(args=args):
                expected = subprocess.run([QEL_RENDER, *args], capture_output=True, text=True, timeout=60)
                done = subprocess.run([QEL_FARM, "--qel-render", QEL_RENDER, "--", *args], cwd=self.folder,
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual((done.returncode, done.stdout, done.stderr),
                                 (0, expected.stdout, ""))
                self.assertEqual(os.listdir(self.folder), [])

    def test_version_names_the_licence(self):
        for args in (["--version"], ["--workers", "2", "--version"]):
            with self.subTest(args=args):
                done = subprocess.run([QEL_FARM, *args], capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 0)
                lines = done.stdout.splitlines()
                self.assertRegex(lines[0], r"^qel-farm [0-9]+\.[0-9]+\.[0-9]+$")  # the build's copy
                self.assertIn("Licence Apache-2.0: Apache License, Version 2.0 "
                              "<https://www.apache.org/licenses/LICENSE-2.0>", lines)


def main():
    global QEL_FARM, QEL_RENDER
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--qel-farm", default=QEL_FARM)
    parser.add_argument("--qel-render", default=QEL_RENDER)
    ours, rest = parser.parse_known_args()
    QEL_FARM, QEL_RENDER = os.path.abspath(ours.qel_farm), os.path.abspath(ours.qel_render)
    try:
        import distributed  # noqa: F401
    except ImportError as e:
        sys.exit(f"test_qel_farm: {sys.executable} cannot import distributed ({e}): "
                 "run scripts/install-deps.sh (Debian's python3-distributed)")
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
