// SPDX-License-Identifier: LGPL-2.1-or-later
// Icon 128 of the viewer: a board with colour bars, 32 by 32 pixels (XPM).
#include "viewer_icon.h"

namespace zep3d::viewer::res {
namespace {

// Keeps a small picture as XPM text in static storage and hands out a pointer to it. The first
// string gives width, height, number of colours and characters per pixel, so a reader expects 1 +
// 11 + 32 = 44 strings. No null pointer ends the array, so that first string has to change
// together with the colour lines or pixel rows.
const char* const kIcon[] = {
    "32 32 11 1",
    ". c None",
    "k c #141418",
    "d c #2C3034",
    "w c #EBEBEB",
    "y c #EBEB10",
    "c c #10EBEB",
    "t c #10EB10",
    "m c #EB10EB",
    "r c #EB1010",
    "b c #1010EB",
    "g c #5AC85A",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    ".kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk.",
    ".kddddddddddddddddddddddddddddk.",
    ".kddddddddddddddddddddddddddddk.",
    ".kdddddddddddddddddddddddgggddk.",
    ".kddwwwyyyccctttmmmrrrbbbgggddk.",
    ".kddwwwyyyccctttmmmrrrbbbgggddk.",
    ".kddwwwyyyccctttmmmrrrbbbdddddk.",
    ".kddwwwyyyccctttmmmrrrbbbdddddk.",
    ".kddwwwyyyccctttmmmrrrbbbdddddk.",
    ".kddwwwyyyccctttmmmrrrbbbdddddk.",
    ".kddwwwyyyccctttmmmrrrbbbdddddk.",
    ".kddwwwyyyccctttmmmrrrbbbdddddk.",
    ".kddwwwyyyccctttmmmrrrbbbdddddk.",
    ".kddwwwyyyccctttmmmrrrbbbdddddk.",
    ".kddwwwyyyccctttmmmrrrbbbdddddk.",
    ".kddwwwyyyccctttmmmrrrbbbdddddk.",
    ".kddwwwyyyccctttmmmrrrbbbdddddk.",
    ".kddwwwyyyccctttmmmrrrbbbdddddk.",
    ".kddwwwyyyccctttmmmrrrbbbdddddk.",
    ".kddddddddddddddddddddddddddddk.",
    ".kddddddddddddddddddddddddddddk.",
    ".kddddddddddddddddddddddddddddk.",
    ".kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk.",
    "................................",
    "................................",
    "................................",
    "................................",
};

}  // namespace

// The array decays to a pointer here and its length is lost. The strings are static, so the
// pointer stays valid while the program runs and must not be freed.
const char* const* MainIconXpm() { return kIcon; }

}  // namespace zep3d::viewer::res
