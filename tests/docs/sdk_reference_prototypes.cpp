// SPDX-License-Identifier: LGPL-2.1-or-later
// The reference's prototypes under C++: see sdk_reference_prototypes.c. With slot 1 declared
// by the macro, the documentation part leaves its copy of the class CZEP3D1 out.
#define ZEP3D_DOXYGEN
#define ZEP3D_ALL_SLOTS
#include "zep3d.h"

static_assert(sizeof(CZEP3D1) == 1, "the exported class is empty");
