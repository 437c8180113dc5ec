// SPDX-License-Identifier: LGPL-2.1-or-later
// The library's results in words, and the pool of builds.
#include <gtest/gtest.h>

#include <cerrno>

#include "client/board.h"

namespace zep3d::client {
namespace {

// Compares result codes with their exact wording, then runs a pool of two builds through taking,
// running dry and giving back.
TEST(Describe, NamesEachKindOfResult) {
    struct Case {
        uint32_t result;
        const char* text;
    };
    // The low bits of a device error hold a system error or a board status. 0x12 (18) and 0x10
    // (16) are also errno numbers on Linux, yet must read as statuses.
    const Case cases[] = {
        {ZEP3D_OK, "success"},
        {ZEP3D_ERR_NO_DEVICE, "no board"},
        {ZEP3D_ERR_IN_USE, "in use"},
        {ZEP3D_ERR_PARAMETER, "bad parameter"},
        {ZEP3D_ERR_NOT_INITIALIZED, "library not initialised"},
        {ZEP3D_ERR_DEVICE, "the board answered with nothing"},
        {ZEP3D_ERR_DEVICE | ENODEV, "No such device (system error 19)"},
        {ZEP3D_ERR_DEVICE | ECANCELED, "Operation canceled (system error 125)"},
        {ZEP3D_ERR_DEVICE | 0x8001, "the board refused (status 0x00008001)"},
        {ZEP3D_ERR_DEVICE | 0x12, "the board refused (status 0x00000012)"},
        {ZEP3D_ERR_DEVICE | 0x10, "the board refused (status 0x00000010)"},
        {0x12345678, "unknown result 0x12345678"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(c.result), c.text) << std::hex << c.result;
    }
}

TEST(LibraryPool, HandsEachBuildToOneHolderLowestSlotFirst) {
    Library one{}, two{};
    one.slot = 1;
    two.slot = 2;
    // Listed with slot 2 first, so that getting slot 1 first shows the pool goes by slot and not
    // by list order.
    LibraryPool pool({&two, &one});
    EXPECT_EQ(pool.Take(), &one);
    EXPECT_EQ(pool.Take(), &two);
    EXPECT_EQ(pool.Take(), nullptr);
    pool.Give(one);
    EXPECT_EQ(pool.FreeCount(), 1u);
    EXPECT_EQ(pool.Take(), &one);
}

}  // namespace
}  // namespace zep3d::client
