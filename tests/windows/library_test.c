// SPDX-License-Identifier: LGPL-2.1-or-later
/* The Windows build on a machine with no board: the setup API finds no interface of either
 * class, device calls before an open report the system's invalid-handle error (6, where Linux
 * reports EBADF's 9), and the named lock of a build is one system object that two builds never
 * share. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "zep3d.h"
ZEP3D_DECLARE_ALL(1)
ZEP3D_DECLARE_ALL(2)

static int failures = 0;
#define CHECK(cond)                                                            \
    do {                                                                       \
        if (!(cond)) {                                                         \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                        \
        }                                                                      \
    } while (0)

int main(void) {
    char version[256] = {0};
    uint32_t count = 99;
    uint32_t state = 0;
    HANDLE lock;

    CHECK(ZEP3D1_Init() != NULL);
    CHECK(ZEP3D1_GetVersion(version) == ZEP3D_OK && strcmp(version, "3.1.1.0") == 0);
    CHECK(ZEP3D1_EnumDevice(0, &count, NULL) == ZEP3D_OK && count == 0);
    CHECK(ZEP3D1_Open(1) == ZEP3D_ERR_NO_DEVICE);
    CHECK(ZEP3D1_BusReset() == (ZEP3D_ERR_DEVICE | ERROR_INVALID_HANDLE));
    CHECK(ZEP3D1_GetStatus2(&state) == (ZEP3D_ERR_DEVICE | ERROR_INVALID_HANDLE));
    CHECK(ZEP3D1_EnumDevice(0, NULL, NULL) == ZEP3D_ERR_PARAMETER);
    CHECK(ZEP3D2_BusReset() == ZEP3D_ERR_NOT_INITIALIZED);

    /* The loaded build holds its named lock; another handle on the name is the same mutex. */
    lock = OpenMutexA(SYNCHRONIZE, FALSE, "ZEP3D1_RES");
    CHECK(lock != NULL);
    if (lock) CloseHandle(lock);

    ZEP3D1_End();
    if (failures) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    printf("windows library: all checks passed\n");
    return 0;
}
