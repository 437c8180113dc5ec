// SPDX-License-Identifier: LGPL-2.1-or-later
// The reference's prototypes are the real ones: the header's documentation part (revealed by
// ZEP3D_DOXYGEN) declares the slot-1 functions again beside the declarations of
// ZEP3D_DECLARE_SLOT(1), so a documented prototype whose return or parameter types differ from
// the real one is a conflicting declaration, and this file does not compile. The C++ twin
// checks the same under C++ linkage rules.
#define ZEP3D_DOXYGEN
#define ZEP3D_ALL_SLOTS
#include "zep3d.h"
