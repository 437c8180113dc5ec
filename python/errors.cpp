// SPDX-License-Identifier: LGPL-2.1-or-later
// The module's exceptions.
#include "python/errors.h"

#include <cerrno>

#include "client/board.h"

namespace zep3d::python {
namespace {

namespace py = pybind11;

// Creates the module's Python exception classes and turns a BoardFailure that reaches pybind11
// into an instance of one of them. RegisterErrors fills the shared table of classes, then installs
// a translator that hands the failure to Raise. Raise gets the class from ClassOf, builds the
// instance and leaves it as the pending Python error. Python objects are touched throughout, so
// the GIL must be held.
struct ErrorClasses {
    PyObject* error = nullptr;
    PyObject* noDevice = nullptr;
    PyObject* inUse = nullptr;
    PyObject* timeout = nullptr;
    PyObject* refused = nullptr;
    PyObject* frame = nullptr;
};

// Lives as long as the interpreter: the module holds a reference to each class too.
ErrorClasses classes;

// Python returns a new reference, which stays with the table; reinterpret_borrow takes a second
// one for the module, so a script that deletes the attribute cannot free the class.
PyObject* NewClass(py::module_& module, const char* name, const char* doc, py::tuple bases) {
    const std::string qualified = std::string("zep3d.") + name;
    PyObject* cls = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, bases.ptr(), nullptr);
    if (cls == nullptr) throw py::error_already_set();
    module.add_object(name, py::reinterpret_borrow<py::object>(cls));
    return cls;
}

PyObject* ClassOf(const BoardFailure& failure) {
    const uint32_t result = failure.result;
    switch (failure.kind) {
        case BoardFailure::Kind::kTimedOut:
            return classes.timeout;
        case BoardFailure::Kind::kFrame:
            return classes.frame;
        case BoardFailure::Kind::kClosed:
            return classes.error;
        case BoardFailure::Kind::kResult:
            break;
    }
    // A lost board shows up in two ways: the library's own code, or its device error with ENODEV
    // in it. Both are tested before the wider refusal check and the fallback to the base class.
    if (result == ZEP3D_ERR_NO_DEVICE || result == (ZEP3D_ERR_DEVICE | ENODEV))
        return classes.noDevice;
    if (result == ZEP3D_ERR_IN_USE) return classes.inUse;
    if (client::IsBoardRefusal(result)) return classes.refused;
    return classes.error;
}

void Raise(const BoardFailure& failure) {
    PyObject* cls = ClassOf(failure);
    // A bad frame carries ZEP3D_OK, which would describe a success, so such failures use their own
    // text instead of the result's.
    const std::string description =
        failure.kind == BoardFailure::Kind::kResult || failure.kind == BoardFailure::Kind::kTimedOut
            ? client::Describe(failure.result)
            : std::string(failure.what());
    std::string message = failure.what();
    // The detail brings its own leading space. A time-out's text already says what happened, so
    // nothing is added to it.
    if (failure.kind == BoardFailure::Kind::kResult) message += ": " + description + failure.detail;
    py::object instance = py::reinterpret_borrow<py::object>(cls)(message);
    instance.attr("code") = failure.result;
    instance.attr("description") = description;
    PyErr_SetObject(cls, instance.ptr());
}

}  // namespace

void RegisterErrors(py::module_& module) {
    // Error has to exist first, because the other classes take it as their base.
    classes.error = NewClass(
        module, "Error",
        "A board or library failure. `code` is the library's result code, `description` the "
        "result in words.",
        py::make_tuple(py::handle(PyExc_Exception)));
    const py::tuple base = py::make_tuple(py::handle(classes.error));
    classes.noDevice = NewClass(module, "NoDeviceError",
                                "No such board, or the board has gone (unplugged).", base);
    classes.inUse = NewClass(module, "InUseError",
                             "The board is open elsewhere, or all four library builds of this "
                             "process drive a board already.",
                             base);
    // The second base lets a plain `except TimeoutError` catch it as well as `except zep3d.Error`.
    classes.timeout = NewClass(
        module, "TimeoutError", "A board call or wait outlived its time-out (a stalled board).",
        py::make_tuple(py::handle(classes.error), py::handle(PyExc_TimeoutError)));
    classes.refused =
        NewClass(module, "RefusedError",
                 "The board refused a command; `code` carries its status word.", base);
    classes.frame = NewClass(module, "FrameError",
                             "A frame of an impossible size or of the wrong length; the stream "
                             "goes on with the next frame.",
                             base);
    py::register_exception_translator([](std::exception_ptr pending) {
        try {
            // Anything but a BoardFailure leaves the lambda again, and pybind11 offers it to the
            // next translator.
            if (pending) std::rethrow_exception(pending);
        } catch (const BoardFailure& failure) {
            Raise(failure);
        }
    });
}

}  // namespace zep3d::python
