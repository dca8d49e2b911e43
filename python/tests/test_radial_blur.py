# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# qel_radialblur against qel-render, sample for sample, and the module's
# handling of arrays, keywords, threads and memory.
import ast
import os
import pathlib
import re
import subprocess
import sys
import textwrap
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import qel_radialblur as qrb
from render_support import make_image, make_noise, program_env, qel_render_path, render_with_qel_render

DTYPES = [np.uint8, np.uint16, np.float32]

# Settings as radial_blur keywords (qel-render gets the same as options).
# Width 97 and height 63 make the right and bottom blocks of a 1/2 draft
# smaller than the others.
SETTINGS = {
    "zoom": dict(outer_strength=40, inner_strength=12),
    "rotation": dict(blur_type="rotation", outer_strength=25, inner_strength=10),
    "off_centre": dict(outer_strength=60, center=(-20.0, 15.5)),
    "rotation_off_centre": dict(blur_type="Rotation", outer_strength=30, center=(70.25, 50.0), quality=9.5),
    "fades": dict(outer_strength=50, outer_edge_fade=40, inner_strength=20, inner_edge_fade=60,
                  repeat_border=False),
    "ellipse": dict(outer_strength=45, ellipse_ratio=2.5, ellipse_angle=-30.0, quality=12.0,
                    brightness_gain=1.3),
    "size_variation": dict(outer_strength=70, size_variation=100.0),
    "smooth_noise": dict(outer_strength=60, noise_variation=80.0, thickness=6.0, seed=7, offset=45.0),
    "block_noise": dict(blur_type="rotation", outer_strength=30, noise_variation=100.0, noise_type="block",
                        thickness=9.0, seed=3),
    "noise_layer": dict(outer_strength=60, noise_variation=90.0, noise_type="layer"),
    "downsample_2": dict(outer_strength=50, inner_strength=20, center=(30.0, 40.0), downsample=2),
    "downsample_2_noise_layer": dict(outer_strength=50, noise_variation=70.0, noise_type="layer", downsample=2),
}


def same_samples(a, b):
    """Equal dtype, shape and bytes (floats compared bit for bit)."""
    return a.dtype == b.dtype and a.shape == b.shape and np.array_equal(
        a.view(np.uint32) if a.dtype == np.float32 else a, b.view(np.uint32) if b.dtype == np.float32 else b)


@pytest.mark.parametrize("dtype", DTYPES, ids=lambda d: np.dtype(d).name)
@pytest.mark.parametrize("setting", list(SETTINGS))
def test_output_equals_qel_render(tmp_path, setting, dtype):
    values = dict(SETTINGS[setting])
    odd = "downsample" in values
    image = make_image(dtype, height=63 if odd else 64, width=97 if odd else 96)
    # The noise layer in another dtype than the image: converted at the render's depth.
    noise = make_noise(np.uint8 if dtype != np.uint8 else np.uint16, *image.shape[:2]) \
        if "noise_layer" in setting else None
    expected = render_with_qel_render(tmp_path, image, values, noise)
    got = qrb.radial_blur(image, noise_layer=noise, **values)
    assert same_samples(got, expected), f"{setting}: {np.count_nonzero(got != expected)} samples differ"
    assert not same_samples(got[: image.shape[0], : image.shape[1]], image) or odd


@pytest.mark.parametrize("dtype", DTYPES, ids=lambda d: np.dtype(d).name)
def test_rgb_gives_rgb_equal_to_the_colour_of_the_opaque_render(tmp_path, dtype):
    rgb = make_image(dtype)[..., :3].copy()
    full = np.ones(rgb.shape[:2] + (1,), dtype) * (1 if dtype == np.float32 else np.iinfo(dtype).max)
    rgba = np.concatenate([rgb, full], axis=-1)
    for values in (SETTINGS["zoom"], SETTINGS["fades"], SETTINGS["downsample_2"]):
        got = qrb.radial_blur(rgb, **values)
        assert got.shape[-1] == 3 and got.dtype == rgb.dtype
        assert same_samples(got, np.ascontiguousarray(qrb.radial_blur(rgba, **values)[..., :3]))
    # qel-render reads an RGB file as opaque: the same colour.
    expected = render_with_qel_render(tmp_path, rgb, SETTINGS["rotation"])
    assert same_samples(qrb.radial_blur(rgb, **SETTINGS["rotation"]), np.ascontiguousarray(expected[..., :3]))


def views_of(image):
    """Layouts of the same pixels: (name, view, its contiguous copy)."""
    big = np.zeros((image.shape[0] * 2, image.shape[1] * 3, image.shape[2] + 1), image.dtype)
    big[::2, ::3, : image.shape[2]] = image
    raw = np.frombuffer(b"\0" + image.tobytes(), dtype=image.dtype.newbyteorder("="), offset=1) \
        if image.dtype.itemsize > 1 else image.ravel()
    views = [
        ("fortran", np.asfortranarray(image)),
        ("rows_reversed", image[::-1]),
        ("columns_reversed", image[:, ::-1]),
        ("channels_reversed", image[..., ::-1]),
        ("transposed", image.transpose(1, 0, 2)),
        ("every_second_row_third_column", big[::2, ::3, : image.shape[2]]),
        ("one_row_repeated", np.broadcast_to(image[5], image.shape)),
        ("misaligned", raw.reshape(image.shape)),
        ("read_only", np.frombuffer(image.tobytes(), image.dtype).reshape(image.shape)),
    ]
    return [(name, view, np.ascontiguousarray(view)) for name, view in views]


@pytest.mark.parametrize("dtype", DTYPES, ids=lambda d: np.dtype(d).name)
def test_strided_inputs_equal_their_contiguous_copies_and_stay_unchanged(dtype):
    image = make_image(dtype, height=40, width=56)
    draft = ("fortran", "misaligned", "every_second_row_third_column", "channels_reversed")
    for name, view, copy in views_of(image) + views_of(image[..., :3]):
        for values in (dict(outer_strength=30, inner_strength=8), dict(outer_strength=25, downsample=3)):
            if "downsample" in values and name not in draft:
                continue
            before = view.copy()
            got = qrb.radial_blur(view, **values)
            assert same_samples(got, qrb.radial_blur(copy, **values)), name
            assert same_samples(view, before), f"{name}: the input changed"
            assert got.flags.c_contiguous and got.flags.writeable and got.base is None, name


def test_the_input_and_the_noise_layer_are_never_changed_and_the_result_is_new():
    for dtype in DTYPES:
        image = make_image(dtype)
        noise = make_noise(dtype)
        before, noise_before = image.copy(), noise.copy()
        out = qrb.radial_blur(image, noise_layer=noise, **SETTINGS["noise_layer"])
        assert same_samples(image, before) and same_samples(noise, noise_before)
        assert not np.shares_memory(out, image)
        # No blur at all: the frame comes back as it went in, as a copy; 16-bit
        # samples by way of the host's 0 to 32768, as qel-render maps them.
        untouched = qrb.radial_blur(image)
        if dtype == np.uint16:
            host = np.floor(image * (32768 / 65535) + 0.5)
            image = np.floor(host * (65535 / 32768) + 0.5).astype(np.uint16)
        assert same_samples(untouched, image) and not np.shares_memory(untouched, image)


BAD = [
    # (call keywords or image, exception, message pattern)
    (dict(image=[[1, 2, 3]]), TypeError,
     "image: a numpy.ndarray of H x W x 3 (RGB) or H x W x 4 (RGBA) samples of uint8, uint16 or float32, not list"),
    (dict(image=np.zeros((4, 4, 4), np.int32)), TypeError,
     "image: dtype int32 is not taken: uint8, uint16 or float32, in the machine's byte order"),
    (dict(image=np.zeros((4, 4, 4), np.float64)), TypeError, "image: dtype float64 is not taken"),
    (dict(image=np.zeros((4, 4, 4), ">u2")), TypeError, "image: dtype uint16 (byte-swapped) is not taken"),
    (dict(image=np.zeros((4, 4, 4), bool)), TypeError, "image: dtype bool is not taken"),
    (dict(image=np.zeros((64, 96), np.uint8)), ValueError,
     "image: shape (64, 96) is not taken: H x W x 3 (RGB) or H x W x 4 (RGBA)"),
    (dict(image=np.zeros((4, 4, 2), np.uint8)), ValueError, "image: shape (4, 4, 2) is not taken"),
    (dict(image=np.zeros((2, 4, 4, 4), np.uint8)), ValueError, "image: shape (2, 4, 4, 4) is not taken"),
    (dict(image=np.zeros((0, 96, 4), np.uint8)), ValueError,
     "image: shape (0, 96, 4) holds no pixels: at least 1 x 1"),
    (dict(image=np.zeros((5, 0, 3), np.float32)), ValueError, "image: shape (5, 0, 3) holds no pixels"),
    (dict(image=np.broadcast_to(np.zeros((1, 1, 4), np.uint8), (70000, 2, 4))), ValueError,
     "image: shape (70000, 2, 4) is too large: at most 65536 pixels in height and width"),
    (dict(outer_strength=3000), ValueError,
     "outer_strength: 3000 is out of range for Outer Blur Strength (valid 0 to 2000)"),
    (dict(inner_strength=-1), ValueError,
     "inner_strength: -1 is out of range for Inner Blur Strength (valid 0 to 2000)"),
    (dict(outer_strength=10 ** 400), ValueError, "outer_strength: 1000000000"),
    (dict(outer_strength=10.5), ValueError, "outer_strength: 10.5 is not a whole number"),
    (dict(outer_strength="10"), TypeError, "outer_strength: an int, not str"),
    (dict(outer_strength=True), TypeError, "outer_strength: an int, not bool"),
    (dict(outer_strength=None), TypeError, "outer_strength: an int, not NoneType"),
    (dict(outer_edge_fade=101), ValueError, "outer_edge_fade: 101 is out of range for Outer Blur Edge Fade (valid 0 to 100)"),
    (dict(seed=0), ValueError, "seed: 0 is out of range for Seed (valid 1 to 1000)"),
    (dict(ellipse_ratio=0.5), ValueError, "ellipse_ratio: 0.5 is out of range for Ratio (valid 1 to 5)"),
    (dict(quality=float("nan")), ValueError, "quality: nan is out of range for Quality (valid 1 to 50)"),
    (dict(brightness_gain=float("inf")), ValueError, "brightness_gain: inf is out of range for Brightness Gain (valid 0 to 10)"),
    (dict(thickness=np.float32(0.5)), ValueError, "thickness: 0.5 is out of range for Thickness (valid 1 to 100)"),
    (dict(ellipse_angle=1e9), ValueError,
     "ellipse_angle: 1000000000.0 is out of range for Angle (valid -32768 to 32767.99 deg)"),
    (dict(offset=-32768.01), ValueError, "offset: -32768.01 is out of range for Offset (valid -32768 to 32767.99 deg)"),
    (dict(size_variation=100.001), ValueError,
     "size_variation: 100.001 is out of range for Size Variation (valid 0 to 100 %)"),
    (dict(noise_variation=-1), ValueError, "noise_variation: -1 is out of range for Noise Variation (valid 0 to 100 %)"),
    (dict(ellipse_ratio="2"), TypeError, "ellipse_ratio: a number (float), not str"),
    (dict(blur_type="spin"), ValueError, "blur_type: 'spin' is not one of 'zoom', 'rotation'"),
    (dict(noise_type="perlin"), ValueError, "noise_type: 'perlin' is not one of 'smooth', 'block', 'layer'"),
    (dict(blur_type=1), TypeError, "blur_type: a str, one of 'zoom', 'rotation', not int"),
    (dict(repeat_border="off"), TypeError, "repeat_border: a bool, not str"),
    (dict(repeat_border=1), TypeError, "repeat_border: a bool, not int"),
    (dict(center=(40000, 0)), ValueError, "center: 40000 is out of range for Center (valid -32768 to 32767.99 pixels)"),
    (dict(center=(0, float("-inf"))), ValueError, "center: -inf is out of range for Center"),
    (dict(center=5), TypeError, "center: an (x, y) pair of numbers in pixels, or None, not 5"),
    (dict(center=(1, 2, 3)), TypeError, "center: an (x, y) pair of numbers in pixels, or None"),
    (dict(center="12"), TypeError, "center: an (x, y) pair of numbers in pixels, or None, not str"),
    (dict(center=("1", 2)), TypeError, "center: an (x, y) pair of numbers in pixels, or None"),
    (dict(noise_layer=np.zeros((10, 10, 4), np.uint8)), ValueError,
     "noise_layer: 10 x 10 pixels (height x width), not the image's 64 x 96"),
    (dict(noise_layer=[1]), TypeError, "noise_layer: a numpy.ndarray of H x W x 3 (RGB) or H x W x 4 (RGBA)"),
    (dict(noise_layer=np.zeros((64, 96), np.uint8)), ValueError, "noise_layer: shape (64, 96) is not taken"),
    (dict(downsample=0), ValueError, "downsample: 0 is out of range (valid 1 to 1024)"),
    (dict(downsample=1025), ValueError, "downsample: 1025 is out of range (valid 1 to 1024)"),
    (dict(downsample=1.5), ValueError, "downsample: 1.5 is not a whole number"),
    (dict(downsample="2"), TypeError, "downsample: an int, not str"),
    (dict(strength=10), TypeError, "radial_blur() got an unexpected keyword argument 'strength'"),
    (dict(Outer_Strength=10), TypeError, "radial_blur() got an unexpected keyword argument 'Outer_Strength'"),
]


@pytest.mark.parametrize("keywords,error,message", BAD, ids=[m[:48] for _, _, m in BAD])
def test_bad_arguments_raise_the_named_exception_with_its_message(keywords, error, message):
    keywords = dict(keywords)
    image = keywords.pop("image", make_image(np.uint8))
    with pytest.raises(error) as raised:
        qrb.radial_blur(image, **keywords)
    assert str(raised.value).startswith(message), str(raised.value)


def test_bad_calls():
    image = make_image(np.uint8)
    with pytest.raises(TypeError, match=re.escape("radial_blur() takes 1 positional argument (the image) but 2")):
        qrb.radial_blur(image, 40)
    with pytest.raises(TypeError, match=re.escape("radial_blur() takes 1 positional argument (the image) but 0")):
        qrb.radial_blur(outer_strength=4)
    with pytest.raises(TypeError, match="multiple values for argument 'image'"):
        qrb.radial_blur(image, image=image)
    assert same_samples(qrb.radial_blur(image=image, outer_strength=5), qrb.radial_blur(image, outer_strength=5))
    with pytest.raises(ValueError, match=re.escape("set_memory_limit: 0 is out of range")):
        qrb.set_memory_limit(0)
    with pytest.raises(TypeError, match="set_memory_limit: an int"):
        qrb.set_memory_limit(1.5)


def test_values_at_their_ends_render():
    image = make_image(np.uint8, height=24, width=32)
    for p in qrb.params():
        if p["min"] is None or p["type"] == "point":
            continue
        for value in (p["min"], p["max"]):
            values = dict(outer_strength=20, noise_variation=50.0)
            values[p["name"]] = int(value) if p["type"] == "slider" else value
            out = qrb.radial_blur(image, **values)
            assert out.shape == image.shape, (p["name"], value)
    for center in ((-32768, -32768), (32767.99, 32767.99), (0, 0)):
        assert qrb.radial_blur(image, outer_strength=2000, center=center).shape == image.shape


def test_noise_layer_warnings_name_the_missing_half():
    image = make_image(np.uint8)
    with pytest.warns(UserWarning, match=re.escape("noise_layer is used only with noise_type='layer'")):
        qrb.radial_blur(image, noise_layer=make_noise(np.uint8), outer_strength=5)
    with pytest.warns(UserWarning, match=re.escape("noise_type='layer' without noise_layer: the effect uses noise 0")):
        qrb.radial_blur(image, noise_type="layer", outer_strength=5)


def test_memory_limit_refuses_a_frame_with_the_figures():
    assert qrb.memory_limit() > 0
    image = make_image(np.uint8, height=512, width=512)
    try:
        qrb.set_memory_limit(12)
        assert qrb.memory_limit() == 12
        with pytest.raises(MemoryError, match=re.escape(
                "rendering 512 x 512 pixels at 8 bits needs at least 14 MB, more than the memory limit of 12 MB "
                "(raise it with qel_radialblur.set_memory_limit(MB))")):
            qrb.radial_blur(image, outer_strength=10)
        # At 1/4 the frame fits.
        assert qrb.radial_blur(image, outer_strength=10, downsample=4).shape == (128, 128, 4)
        # Within the estimate, but the effect asks for more than is left.
        qrb.set_memory_limit(20)
        with pytest.raises(MemoryError, match=r"rendering 512 x 512 pixels needs more than the memory limit of 20 MB "
                                              r".*: the effect's request for a further \d+ MB was refused"):
            qrb.radial_blur(image, outer_strength=10)
    finally:
        qrb.set_memory_limit(None)
    assert qrb.memory_limit() > 20
    assert qrb.radial_blur(image, outer_strength=10).shape == image.shape


def render_on_threads(jobs, workers):
    with ThreadPoolExecutor(max_workers=workers) as pool:
        return list(pool.map(lambda job: qrb.radial_blur(job[0], **job[1]), jobs))


def test_threads_render_at_once_each_as_alone():
    jobs = []
    for i, (dtype, setting) in enumerate([(np.uint8, "smooth_noise"), (np.uint16, "block_noise"),
                                           (np.float32, "ellipse"), (np.uint8, "rotation_off_centre"),
                                           (np.float32, "smooth_noise"), (np.uint16, "size_variation"),
                                           (np.uint8, "downsample_2"), (np.float32, "fades")]):
        jobs.append((make_image(dtype, height=48 + i, width=80 - i, seed=i), SETTINGS[setting]))
    alone = [qrb.radial_blur(image, **values) for image, values in jobs]
    for _ in range(3):
        together = render_on_threads(jobs * 2, workers=8)
        for i, out in enumerate(together):
            assert same_samples(out, alone[i % len(jobs)]), f"job {i % len(jobs)}"


def test_other_python_threads_run_while_a_frame_renders():
    image = make_image(np.float32, height=360, width=640)
    worker = threading.Thread(target=qrb.radial_blur, args=(image,),
                              kwargs=dict(outer_strength=300, quality=20.0, size_variation=100.0))
    turns = 0
    worker.start()
    while worker.is_alive():
        turns += 1
        time.sleep(0.001)
    worker.join()
    # With the GIL held for the whole render this thread would wait for it
    # in one go (a turn or two).
    assert turns > 10, turns


TIMING = textwrap.dedent("""
    import sys, time
    from concurrent.futures import ThreadPoolExecutor
    import numpy as np
    sys.path.insert(0, sys.argv[1])
    import qel_radialblur as qrb
    from render_support import make_image
    image = make_image(np.float32, height=540, width=960)
    values = dict(outer_strength=200, quality=10.0, size_variation=60.0)
    alone = qrb.radial_blur(image, **values)
    start = time.perf_counter()
    for _ in range(2):
        assert np.array_equal(qrb.radial_blur(image, **values).view(np.uint32), alone.view(np.uint32))
    serial = time.perf_counter() - start
    start = time.perf_counter()
    with ThreadPoolExecutor(max_workers=2) as pool:
        outs = list(pool.map(lambda _: qrb.radial_blur(image, **values), range(2)))
    together = time.perf_counter() - start
    assert all(np.array_equal(o.view(np.uint32), alone.view(np.uint32)) for o in outs)
    print(f"two 960 x 540 float renders, one OpenMP thread each: one after the other {serial:.2f} s, "
          f"on two threads at once {together:.2f} s ({serial / together:.2f} x)")
""")


@pytest.mark.skipif(bool(os.environ.get("QEL_SANITIZED")), reason="times of a sanitizer build")
def test_two_threads_at_once_against_one_after_the_other():
    # Each render on one OpenMP thread, so that two Python threads can show
    # what releasing the GIL gives; the times are printed, not asserted.
    env = dict(os.environ, OMP_NUM_THREADS="1")
    run = subprocess.run([sys.executable, "-c", TIMING, str(pathlib.Path(__file__).parent)], env=env,
                         capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    print(run.stdout.strip())


FORKED = textwrap.dedent("""
    import os, sys
    import numpy as np
    sys.path.insert(0, sys.argv[1])
    import qel_radialblur as qrb
    from render_support import make_image
    image = make_image(np.uint8, height=120, width=160)
    values = dict(outer_strength=40, size_variation=50.0)
    parent = qrb.radial_blur(image, **values)
    pid = os.fork()
    if pid == 0:
        child = qrb.radial_blur(image, **values)
        os._exit(0 if np.array_equal(child, parent) else 3)
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status))
""")


def test_a_process_forked_after_a_render_renders_too():
    # As multiprocessing's workers are started on Linux by default.
    run = subprocess.run([sys.executable, "-c", FORKED, str(pathlib.Path(__file__).parent)],
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr


def list_params_rows():
    text = subprocess.run([qel_render_path(), "--list-params"], capture_output=True, text=True, check=True,
                          env=program_env()).stdout
    lines = text.splitlines()
    header = lines[0]
    cols = [header.index(c) for c in ("id", "option", "label", "type", "range", "default")]
    rows, group = [], ""
    for line in lines[1:]:
        cut = [line[:cols[0]]] + [line[a:b] for a, b in zip(cols, cols[1:] + [len(line) + 1])]
        index, pid, option, label, ptype, prange, default = (c.strip() for c in cut)
        if ptype == "group start":
            group = label
        elif ptype == "group end":
            group = ""
        elif option:
            rows.append(dict(index=int(index), id=int(pid), option=option, label=label, group=group,
                             type=ptype, range=prange, default=default))
    return rows


def test_params_equal_qel_render_list_params():
    params = qrb.params()
    rows = list_params_rows()
    assert [p["name"] for p in params] == [r["option"][2:].replace("-", "_") for r in rows]
    for p, r in zip(params, rows):
        for key in ("index", "id", "label", "group", "type", "range"):
            assert p[key] == r[key], (p["name"], key)
        default = r["default"]
        if p["type"] == "popup":
            assert p["default"] == default.lower() and p["choices"] == tuple(r["range"].lower().split("|"))
        elif p["type"] == "checkbox":
            assert p["default"] is (default == "on")
        elif p["type"] in ("point", "layer"):
            assert p["default"] is None
        else:
            assert p["default"] == float(default.rstrip(" %")) and type(p["default"]) is (
                int if p["type"] == "slider" else float)
        if p["type"] in ("slider", "float slider", "fixed slider"):
            low, high = r["range"].rstrip(" %").split(" to ")
            assert (p["min"], p["max"]) == (float(low), float(high)), p["name"]
    version = subprocess.run([qel_render_path(), "--version"], capture_output=True, text=True, check=True,
                             env=program_env()).stdout
    assert version.splitlines()[0] == f"qel-render {qrb.__version__}"


def test_docstring_and_stub_follow_the_declarations():
    params = qrb.params()
    doc = qrb.radial_blur.__doc__
    for p in params:
        assert f"\n    {p['name']}: " in doc, p["name"]
    stub_path = pathlib.Path(qrb.__file__).with_name("__init__.pyi")
    stub = ast.parse(stub_path.read_text())
    defs = {node.name: node for node in stub.body if isinstance(node, ast.FunctionDef)}
    assert set(defs) >= {"radial_blur", "params", "memory_limit", "set_memory_limit"}
    args = defs["radial_blur"].args
    assert [a.arg for a in args.args] == ["image"]
    assert [a.arg for a in args.kwonlyargs] == [p["name"] for p in params] + ["downsample"]
    defaults = [ast.literal_eval(d) for d in args.kw_defaults]
    assert defaults == [p["default"] for p in params] + [1]
    assert ast.get_docstring(defs["radial_blur"]) == textwrap.dedent(doc).strip()
    assert pathlib.Path(qrb.__file__).with_name("py.typed").exists()
    for name in qrb.__all__:
        assert getattr(qrb, name) is not None


@pytest.mark.parametrize("shape", [(1, 1, 4), (1, 9, 3), (9, 1, 4), (2, 3, 4), (33, 17, 3)])
def test_tiny_frames(shape):
    for dtype in DTYPES:
        image = make_image(dtype, height=max(shape[0], 8), width=max(shape[1], 8))[: shape[0], : shape[1],
                                                                                   : shape[2]].copy()
        for values in (dict(outer_strength=2000, inner_strength=2000, size_variation=100.0),
                       dict(blur_type="rotation", outer_strength=500, noise_variation=100.0, thickness=1.0),
                       dict(outer_strength=50, downsample=1024)):
            out = qrb.radial_blur(image, **values)
            expected = tuple(-(-s // values.get("downsample", 1)) for s in shape[:2]) + shape[2:]
            assert out.shape == expected and out.dtype == image.dtype
