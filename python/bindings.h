// SPDX-License-Identifier: LGPL-2.1-or-later
// The module's classes, bound by topic into the module.
#pragma once

#include <pybind11/pybind11.h>

namespace zep3d::python {

// Frame and FrameStream.
void BindFrames(pybind11::module_& m);
// BoardDescription, BoardInfo and Board (after BindFrames: Board.stream returns a FrameStream).
void BindBoards(pybind11::module_& m);

}  // namespace zep3d::python
