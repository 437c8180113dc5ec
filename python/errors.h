// SPDX-License-Identifier: LGPL-2.1-or-later
// The module's exceptions: zep3d.Error with the library's result code and its text, and the
// subclasses a script catches on their own. Board work raises BoardFailure (without the GIL);
// the translator turns it into the Python exception when it reaches the interpreter.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace zep3d::python {

class BoardFailure : public std::runtime_error {
public:
    enum class Kind {
        kResult,    // a library call failed: its result decides the class
        kTimedOut,  // a call or wait outlived its time-out
        kFrame,     // a frame of an impossible size or length (the stream goes on)
        kClosed,    // the board was closed
    };
    BoardFailure(Kind kind, const std::string& what, uint32_t result, std::string detail = {})
        : std::runtime_error(what), kind(kind), result(result), detail(std::move(detail)) {}

    Kind kind;
    uint32_t result;
    std::string detail;  // after the result in words: " by zep3d-serve (pid 4242)"
};

// Work that ended because Ctrl-C cancelled it: the signal handler's exception is raised instead.
struct WorkCancelled {};

// Adds Error, NoDeviceError, InUseError, TimeoutError, RefusedError and FrameError to `module`
// and the translator of BoardFailure.
void RegisterErrors(pybind11::module_& module);

}  // namespace zep3d::python
