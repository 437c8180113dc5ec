// SPDX-License-Identifier: LGPL-2.1-or-later
/* One C program declares and links all four builds side by side; each keeps its own state. */
#include <stdio.h>
#include <string.h>

#include "zep3d.h"

int main(void) {
    char version[256];
    uint32_t results[4];
    ZEP3D1_Init();
    ZEP3D2_Init();
    ZEP3D3_Init();
    ZEP3D4_Init();
    ZEP3D2_End(); /* only slot 2 loses its device record */
    results[0] = ZEP3D1_ReadReg(0, 0);
    results[1] = ZEP3D2_ReadReg(0, 0);
    results[2] = ZEP3D3_ReadReg(0, 0);
    results[3] = ZEP3D4_ReadReg(0, 0);
    if (results[0] != ZEP3D_OK || results[1] != ZEP3D_ERR_NOT_INITIALIZED ||
        results[2] != ZEP3D_OK || results[3] != ZEP3D_OK) {
        fprintf(stderr, "slots share state: %x %x %x %x\n", results[0], results[1], results[2],
                results[3]);
        return 1;
    }
    if (ZEP3D4_GetVersion(version) != ZEP3D_OK || strcmp(version, "3.1.1.0") != 0) {
        fprintf(stderr, "bad version text\n");
        return 1;
    }
    ZEP3D1_End();
    ZEP3D3_End();
    ZEP3D4_End();
    printf("1 passed, 0 failed\n");
    return 0;
}
