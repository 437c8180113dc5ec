// SPDX-License-Identifier: LGPL-2.1-or-later
// Figures of one board through the library, on whatever path the library takes to it (the
// device directory, or the simulator port that ZEP3D_SIMULATOR names): GetStatus2 round trips
// per second, and frames and bytes per second of a stream of the board's whole picture. The
// same program is built for Windows, to give the figures of the Windows build under wine.
//   devlib_frame_bench [seconds per figure, default 3]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zep3d.h"

ZEP3D_DECLARE_ALL(1)

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int Fail(const char* what, uint32_t result) {
    std::fprintf(stderr, "devlib_frame_bench: %s failed: 0x%08X\n", what, result);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    ZEP3D1_Init();
    uint32_t count = 0, ids[8] = {};
    if (uint32_t r = ZEP3D1_EnumDevice(1, &count, ids); r != ZEP3D_OK) return Fail("EnumDevice", r);
    if (count == 0) {
        std::fprintf(stderr, "devlib_frame_bench: no board found\n");
        return 1;
    }
    ZEP3D1_DeviceSelect(ids[0]);
    if (uint32_t r = ZEP3D1_Open(1); r != ZEP3D_OK) return Fail("Open", r);
    ZEP3D_STATUS status{};
    if (uint32_t r = ZEP3D1_GetStatus(&status); r != ZEP3D_OK) return Fail("GetStatus", r);

    uint64_t trips = 0;
    uint32_t state = 0;
    for (auto start = Clock::now(); Since(start) < seconds; ++trips) {
        if (uint32_t r = ZEP3D1_GetStatus2(&state); r != ZEP3D_OK) return Fail("GetStatus2", r);
    }
    std::printf("GetStatus2 round trips/s: %.0f\n", double(trips) / seconds);

    ZEP3D_MON_PARAM window{0, 0, status.OrgSizeW, status.OrgSizeH};
    if (uint32_t r = ZEP3D1_MonStart(&window); r != ZEP3D_OK) return Fail("MonStart", r);
    std::vector<uint8_t> frame((size_t(status.OrgSizeW) * status.OrgSizeH * 2 + 63) / 64 * 64);
    uint64_t frames = 0, bytes = 0;
    double elapsed = 0;
    for (auto start = Clock::now(); (elapsed = Since(start)) < seconds;) {
        if (uint32_t r = ZEP3D1_GetStatus2(&state); r != ZEP3D_OK) return Fail("GetStatus2", r);
        if (state != 2) continue;  // no frame waits yet: ask again at once
        ZEP3D_FRAME_HEADER header{};
        if (uint32_t r = ZEP3D1_MonGetHeader(&header); r != ZEP3D_OK)
            return Fail("MonGetHeader", r);
        uint32_t got = 0;
        uint32_t r = ZEP3D1_MonGetFrame(frame.data(), uint32_t(frame.size()), &got);
        if (r != ZEP3D_OK) return Fail("MonGetFrame", r);
        ++frames;
        bytes += got;
    }
    ZEP3D1_MonStop();
    std::printf("%ux%u frames/s: %.1f, MB/s: %.1f\n", status.OrgSizeW, status.OrgSizeH,
                double(frames) / elapsed, double(bytes) / elapsed / 1e6);
    ZEP3D1_Close(1);
    ZEP3D1_End();
    return 0;
}
