// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// qel_radialblur._qel_radialblur: the effect for numpy arrays. The module
// reads Python's objects into the records of python/array_render.h (arrays
// as samples at strides, keywords as the effect's values) and renders with
// the GIL released, on a session of one pool shared by every thread.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <cmath>
#include <string>

#include "embed/memory_cap.h"
#include "host/entry_point.h"
#include "hostapi/fixed_point.h"
#include "python/array_render.h"
#include "python/keywords.h"
#include "python/module_text.h"

namespace py = pybind11;

namespace {

// The memory limit set by set_memory_limit, in bytes; 0: the default.
std::atomic<uint64_t> g_memory_limit{0};

uint64_t memory_cap() {
    const uint64_t set = g_memory_limit.load();
    return set != 0 ? set : default_memory_cap();
}

// One pool for the process, never destroyed: a render still running on a
// daemon thread while the interpreter exits keeps its pool.
SessionPool& pool() {
    static SessionPool* const sessions = new SessionPool(entryPointFunc, default_memory_cap());
    return *sessions;
}

// Objects the checks compare with, kept for the life of the process.
struct PythonTypes {
    py::object integral;  // numbers.Integral
    py::object real;      // numbers.Real
    py::object numpy_bool;
};

const PythonTypes& python_types() {
    static const PythonTypes* const types = new PythonTypes{py::module_::import("numbers").attr("Integral"),
                                                            py::module_::import("numbers").attr("Real"),
                                                            py::module_::import("numpy").attr("bool_")};
    return *types;
}

[[noreturn]] void refuse(ArrayFault fault, const std::string& message) { throw ArrayError(fault, message); }

std::string class_name(py::handle o) { return py::str(py::type::of(o).attr("__name__")); }
std::string shown(py::handle o) { return py::repr(o); }

bool is_bool(py::handle o) {
    return PyBool_Check(o.ptr()) || py::isinstance(o, python_types().numpy_bool);
}

bool is_real(py::handle o) { return !is_bool(o) && py::isinstance(o, python_types().real); }

// A real number's value; an integer too large for a double is infinite
// (and so out of every range).
double real_value(py::handle o) {
    if (py::isinstance(o, python_types().integral)) {
        const py::int_ whole = py::reinterpret_steal<py::int_>(PyNumber_Index(o.ptr()));
        if (!whole) {
            throw py::error_already_set();
        }
        const double v = PyLong_AsDouble(whole.ptr());
        if (v == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            return PyObject_RichCompareBool(whole.ptr(), py::int_(0).ptr(), Py_LT) == 1 ? -HUGE_VAL : HUGE_VAL;
        }
        return v;
    }
    const double v = PyFloat_AsDouble(o.ptr());
    if (v == -1.0 && PyErr_Occurred()) {
        throw py::error_already_set();
    }
    return v;
}

const char* const kImageTaken = "H x W x 3 (RGB) or H x W x 4 (RGBA) samples of uint8, uint16 or float32";

// The array's samples as ArrayImage; `keep` holds the array while it is read.
ArrayImage array_image(const std::string& what, py::handle obj, py::object& keep) {
    if (!py::isinstance<py::array>(obj)) {
        refuse(ArrayFault::TYPE, what + ": a numpy.ndarray of " + kImageTaken + ", not " + class_name(obj));
    }
    const auto a = py::reinterpret_borrow<py::array>(obj);
    const py::dtype dt = a.dtype();
    const char order = dt.byteorder();
    const bool native = order == '=' || order == '|' || order == (PY_BIG_ENDIAN ? '>' : '<');
    ArrayImage image;
    if (native && dt.kind() == 'u' && dt.itemsize() == 1) {
        image.kind = SampleKind::UINT8;
    } else if (native && dt.kind() == 'u' && dt.itemsize() == 2) {
        image.kind = SampleKind::UINT16;
    } else if (native && dt.kind() == 'f' && dt.itemsize() == 4) {
        image.kind = SampleKind::FLOAT;
    } else {
        refuse(ArrayFault::TYPE, what + ": dtype " + dt.attr("name").cast<std::string>() +
                                     (native ? "" : " (byte-swapped)") +
                                     " is not taken: uint8, uint16 or float32, in the machine's byte order");
    }
    const auto ndim = static_cast<int64_t>(a.ndim());
    std::vector<int64_t> shape(static_cast<size_t>(ndim));
    for (int64_t i = 0; i < ndim; ++i) {
        shape[static_cast<size_t>(i)] = static_cast<int64_t>(a.shape(static_cast<py::ssize_t>(i)));
    }
    check_array_shape(what, ndim, shape.data());
    image.data = static_cast<const uint8_t*>(a.data());
    image.height = shape[0];
    image.width = shape[1];
    image.channels = shape[2];
    for (int i = 0; i < 3; ++i) {
        image.strides[i] = static_cast<int64_t>(a.strides(i));
    }
    keep = a;
    return image;
}

// One keyword's value into the effect's values, by the parameter's type.
void set_keyword(EffectValues& values, const DeclaredParam& p, py::handle v) {
    switch (p.def.param_type) {
        case PF_Param_POPUP: {
            if (!py::isinstance<py::str>(v)) {
                refuse(ArrayFault::TYPE, p.name + ": a str, one of " + choices_text(p) + ", not " + class_name(v));
            }
            set_choice(values, p, v.cast<std::string>());
            return;
        }
        case PF_Param_CHECKBOX:
            if (!is_bool(v)) {
                refuse(ArrayFault::TYPE, p.name + ": a bool, not " + class_name(v));
            }
            set_checkbox(values, p, PyObject_IsTrue(v.ptr()) == 1);
            return;
        case PF_Param_POINT: {
            const auto pair = [&] {
                refuse(ArrayFault::TYPE, p.name + ": an (x, y) pair of numbers in pixels, or None, not " +
                                             (py::isinstance<py::str>(v) ? "str" : shown(v)));
            };
            if (py::isinstance<py::str>(v) || !py::isinstance<py::sequence>(v) ||
                py::reinterpret_borrow<py::sequence>(v).size() != 2) {
                if (!py::isinstance<py::array>(v) || py::reinterpret_borrow<py::array>(v).size() != 2) {
                    pair();
                }
            }
            const py::object x = v[py::int_(0)];
            const py::object y = v[py::int_(1)];
            if (!is_real(x) || !is_real(y)) {
                pair();
            }
            set_point(values, p, real_value(x), real_value(y), shown(x), shown(y));
            return;
        }
        default:
            if (!is_real(v)) {
                refuse(ArrayFault::TYPE, p.name + ": " +
                                             (p.def.param_type == PF_Param_SLIDER ? "an int" : "a number (float)") +
                                             ", not " + class_name(v));
            }
            set_number(values, p, real_value(v), shown(v));
            return;
    }
}

py::dtype dtype_of(SampleKind kind) {
    switch (kind) {
        case SampleKind::UINT8: return py::dtype::of<uint8_t>();
        case SampleKind::UINT16: return py::dtype::of<uint16_t>();
        case SampleKind::FLOAT: break;
    }
    return py::dtype::of<float>();
}

void warn(const std::string& text) {
    if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) != 0) {
        throw py::error_already_set();
    }
}

py::array radial_blur(const py::args& args, const py::kwargs& kwargs) {
    const ParamTable& table = declared_params();
    py::object image_obj;
    if (args.size() == 1) {
        image_obj = args[0];
    } else if (args.empty() && kwargs.contains("image")) {
        image_obj = kwargs["image"];
    } else {
        refuse(ArrayFault::TYPE, "radial_blur() takes 1 positional argument (the image) but " +
                                     std::to_string(args.size()) + " were given");
    }

    ArrayJob job;
    py::object noise_obj = py::none();
    for (const auto& [key, value] : kwargs) {
        const std::string name = py::str(key);
        if (name == "image") {
            if (!args.empty()) {
                refuse(ArrayFault::TYPE, "radial_blur() got multiple values for argument 'image'");
            }
            continue;
        }
        if (name == "downsample") {
            if (!is_real(value)) {
                refuse(ArrayFault::TYPE, "downsample: an int, not " + class_name(value));
            }
            job.downsample = checked_downsample(real_value(value), shown(value));
            continue;
        }
        const DeclaredParam* found = nullptr;
        for (const DeclaredParam* p : keyword_params(table)) {
            if (p->name == name) {
                found = p;
            }
        }
        if (found == nullptr) {
            refuse(ArrayFault::TYPE, "radial_blur() got an unexpected keyword argument '" + name + "'");
        }
        if (found->def.param_type == PF_Param_LAYER) {
            noise_obj = py::reinterpret_borrow<py::object>(value);
        } else if (!(found->def.param_type == PF_Param_POINT && value.is_none())) {
            set_keyword(job.values, *found, value);
        }
    }

    py::object keep_image;
    job.image = array_image("image", image_obj, keep_image);
    py::object keep_noise;
    ArrayImage noise;
    if (!noise_obj.is_none()) {
        noise = array_image("noise_layer", noise_obj, keep_noise);
        if (noise.height != job.image.height || noise.width != job.image.width) {
            refuse(ArrayFault::VALUE, "noise_layer: " + std::to_string(noise.height) + " x " +
                                          std::to_string(noise.width) + " pixels (height x width), not the image's " +
                                          std::to_string(job.image.height) + " x " +
                                          std::to_string(job.image.width));
        }
        job.noise_layer = &noise;
    }
    const EffectValue& type = job.values.by_index[PARAM_NOISE_TYPE];
    const int noise_type =
        type.given ? static_cast<int>(type.x) : find_param(table, PARAM_NOISE_TYPE)->def.u.pd.dephault;
    if (job.noise_layer != nullptr && noise_type != NOISE_LAYER) {
        warn("noise_layer is used only with noise_type='layer'");
    }
    if (job.noise_layer == nullptr && noise_type == NOISE_LAYER) {
        warn("noise_type='layer' without noise_layer: the effect uses noise 0");
    }

    const uint64_t cap = memory_cap();
    const uint64_t held = check_job_memory(job, cap);
    py::array out(dtype_of(job.image.kind),
                  std::vector<py::ssize_t>{job.out_height(), job.out_width(), static_cast<py::ssize_t>(job.image.channels)});
    void* out_data = out.mutable_data();
    {
        const py::gil_scoped_release unlocked;
        render_array(pool(), job, cap, held, out_data);
    }
    return out;
}

// A parameter's default as a Python value.
py::object default_value(const DeclaredParam& p) {
    const PF_ParamDefUnion& u = p.def.u;
    switch (p.def.param_type) {
        case PF_Param_POPUP: {
            const std::vector<std::string> names = choice_names(p);
            const auto d = static_cast<size_t>(u.pd.dephault);
            return d >= 1 && d <= names.size() ? py::object(py::str(names[d - 1])) : py::object(py::none());
        }
        case PF_Param_CHECKBOX: return py::bool_(u.bd.dephault != 0);
        case PF_Param_SLIDER: return py::int_(u.sd.dephault);
        case PF_Param_FIX_SLIDER: return py::float_(from_fixed(u.fd.dephault));
        case PF_Param_FLOAT_SLIDER: return py::float_(u.fs_d.dephault);
        case PF_Param_ANGLE: return py::float_(from_fixed(u.ad.dephault));
        default: return py::none();
    }
}

py::list params() {
    const ParamTable& table = declared_params();
    py::list list;
    for (const DeclaredParam* p : keyword_params(table)) {
        py::dict d;
        d["name"] = p->name;
        d["label"] = std::string(p->def.name);
        d["group"] = p->group;
        d["type"] = type_name(p->def.param_type);
        d["index"] = p->index;
        d["id"] = p->def.uu.id;
        ValueLimits limits;
        const bool number = value_limits(p->def, limits);
        d["min"] = number ? py::object(py::float_(limits.min)) : py::object(py::none());
        d["max"] = number ? py::object(py::float_(limits.max)) : py::object(py::none());
        d["default"] = default_value(*p);
        if (p->def.param_type == PF_Param_POPUP) {
            py::list choices;
            for (const std::string& c : choice_names(*p)) {
                choices.append(c);
            }
            d["choices"] = py::tuple(choices);
        } else {
            d["choices"] = py::none();
        }
        d["range"] = range_text(p->def);
        list.append(d);
    }
    return list;
}

void set_memory_limit(const py::object& megabytes) {
    if (megabytes.is_none()) {
        g_memory_limit.store(0);
        return;
    }
    if (is_bool(megabytes) || !py::isinstance(megabytes, python_types().integral)) {
        refuse(ArrayFault::TYPE, "set_memory_limit: an int (megabytes) or None, not " + class_name(megabytes));
    }
    const double mb = real_value(megabytes);
    if (!(mb >= 1 && mb <= static_cast<double>(uint64_t{1} << 40))) {
        refuse(ArrayFault::VALUE, "set_memory_limit: " + shown(megabytes) +
                                      " is out of range (valid 1 to 1099511627776 MB, or None for the default)");
    }
    g_memory_limit.store(static_cast<uint64_t>(mb) << 20);
}

}  // namespace

PYBIND11_MODULE(_qel_radialblur, m) {
    py::options options;
    options.disable_function_signatures();

    py::register_exception_translator([](std::exception_ptr e) {
        try {
            if (e) {
                std::rethrow_exception(e);
            }
        } catch (const ArrayError& error) {
            PyObject* type = PyExc_RuntimeError;
            switch (error.fault) {
                case ArrayFault::TYPE: type = PyExc_TypeError; break;
                case ArrayFault::VALUE: type = PyExc_ValueError; break;
                case ArrayFault::MEMORY: type = PyExc_MemoryError; break;
                case ArrayFault::RUNTIME: type = PyExc_RuntimeError; break;
            }
            PyErr_SetString(type, error.what());
        }
    });

    const ParamTable& table = declared_params();
    m.doc() = "Qel RadialBlur for numpy arrays: zoom and rotation blur around a centre.";
    m.attr("__version__") = effect_version_text();
    static const std::string radial_blur_text = radial_blur_doc(table);
    m.def("radial_blur", &radial_blur, radial_blur_text.c_str());
    m.def("params", &params,
          "params() -> list[dict]\n\n"
          "Every parameter radial_blur takes as a keyword, in the order the effect declares them: name (the\n"
          "keyword), label and group (as the effect labels them: 'Strength' in 'Outer Blur'), type (as the\n"
          "effect declares it: slider, float slider, fixed slider, angle, popup, checkbox, point, layer),\n"
          "index and id (the host's), min and max (the valid range in the keyword's units; None where it\n"
          "takes no number), default (as a keyword value; None for the middle of the image and for no\n"
          "layer), choices (a popup's names) and range (the valid range as qel-render --list-params\n"
          "shows it).");
    m.def("memory_limit", [] { return memory_cap() >> 20; },
          "memory_limit() -> int\n\n"
          "The memory in MB one render may take: its copies, worlds and result and the effect's own\n"
          "memory. By default three quarters of the machine's memory (or of the process's control group\n"
          "limit).");
    m.def("set_memory_limit", &set_memory_limit, py::arg("megabytes"),
          "set_memory_limit(megabytes)\n\n"
          "Sets the memory in MB each render may take from now on, on every thread; None restores the\n"
          "default. A render that would need more raises MemoryError.");
}
