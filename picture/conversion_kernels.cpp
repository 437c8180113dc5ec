// SPDX-License-Identifier: LGPL-2.1-or-later
// The portable row kernels and the run-time choice among the kernels.
#include "conversion_kernels.h"

#include <array>

#include "kernel_entry_points.h"

namespace zep3d::picture {
namespace {

// Per channel, (100000 × Y + t) / 100000 truncated and limited to 0..255 equals Y + floor(t /
// 100000) limited to 0..255 (when the sum is negative both give 0), so each pixel pair needs one
// floor division per channel instead of one division per channel and pixel.
constexpr int FloorDivide(long long numerator, long long denominator) {
    // C++ division truncates toward zero, so one is taken off when a remainder is left and the
    // signs differ. For U = 127, -177200 / 100000 truncates to -1 but its floor is -2.
    long long quotient = numerator / denominator;
    if (numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) --quotient;
    return static_cast<int>(quotient);
}

// Each table is indexed by the raw sample, 0..255. Blue and red hold finished whole levels, since
// each depends on one chroma sample. Green depends on both, so its two products stay undivided
// until they are added: for U = V = 127 they are 34414 and 71414, whose sum floors to 1, while
// flooring each first would give 0.
struct PairTables {
    std::array<std::int16_t, 256> blue{};    // floor(177200 × (U − 128) / 100000)
    std::array<std::int16_t, 256> red{};     // floor(140200 × (V − 128) / 100000)
    std::array<std::int32_t, 256> uGreen{};  // 34414 × (128 − U)
    std::array<std::int32_t, 256> vGreen{};  // 71414 × (128 − V)
};

constexpr PairTables BuildPairTables() {
    PairTables tables;
    for (int s = 0; s < 256; ++s) {
        tables.blue[s] = static_cast<std::int16_t>(FloorDivide(177200LL * (s - 128), 100000));
        tables.red[s] = static_cast<std::int16_t>(FloorDivide(140200LL * (s - 128), 100000));
        tables.uGreen[s] = 34414 * (128 - s);
        tables.vGreen[s] = 71414 * (128 - s);
    }
    return tables;
}

constexpr PairTables kPairTables = BuildPairTables();

// The green sum lies within ±13600000; shifting it positive lets the division truncate.
constexpr int kGreenShift = 136;

// The shift is a whole multiple of the divisor, so taking 136 off the quotient gives the exact
// floor. At U = V = 255 the sum is -13440156, shifted 159844, quotient 1, result -135.
inline int GreenDelta(int u, int v) {
    const auto shifted =
        static_cast<unsigned>(kPairTables.uGreen[u] + kPairTables.vGreen[v] + kGreenShift * 100000);
    return static_cast<int>(shifted / 100000u) - kGreenShift;
}

// A luma sample plus a chroma delta can run from -227 to 480 for blue, and a bare cast to a byte
// would wrap such values instead of limiting them.
inline std::uint8_t Saturate(int value) {
    return static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Leaves a pair's samples as they are.
struct KeepSamples {
    void operator()(int&, int&, int&, int&) const {}
};

// The display effects by their tables; the right luma sample decides the chroma.
struct TableEffects {
    // Held by reference, so the prepared effects must outlive this object; the row functions below
    // build it for the length of one call.
    const SampleEffects& effects;
    void operator()(int& y0, int& u, int& y1, int& v) const {
        // Both chroma lookups need the old y1, so they come before it is replaced. With only the
        // level view on, at step 20 and threshold 230, y1 = 250 gives U 86 and luma 75; looking up
        // U with the new 75 would give the neutral 128.
        u = effects.rightU[y1];
        v = effects.rightV[y1];
        y0 = effects.luma[y0];
        y1 = effects.luma[y1];
    }
};

// The byte order and the effect are template parameters, so neither is chosen inside the loop.
// Zero pairs touches no memory. The buffers must not overlap: each pair grows from 4 bytes to 6,
// so writing in place would overwrite source pairs not yet read.
template <PackedOrder kOrder, typename Effect>
void ScalarPairs(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                 Effect effect) {
    constexpr int kY0 = kOrder == PackedOrder::kYuy2 ? 0 : 1;
    constexpr int kU = kOrder == PackedOrder::kYuy2 ? 1 : 0;
    constexpr int kY1 = kOrder == PackedOrder::kYuy2 ? 2 : 3;
    constexpr int kV = kOrder == PackedOrder::kYuy2 ? 3 : 2;
    for (std::size_t i = 0; i < pairs; ++i, source += 4, destination += 6) {
        int y0 = source[kY0];
        int u = source[kU];
        int y1 = source[kY1];
        int v = source[kV];
        effect(y0, u, y1, v);
        // The deltas are computed once, after the effect has settled the chroma, and serve both
        // pixels. For Y0 = 100, U = 127, V = 128 they are -2, 0 and 0, so the first pixel is
        // stored as 98, 100, 100.
        const int blue = kPairTables.blue[u];
        const int green = GreenDelta(u, v);
        const int red = kPairTables.red[v];
        destination[0] = Saturate(y0 + blue);
        destination[1] = Saturate(y0 + green);
        destination[2] = Saturate(y0 + red);
        destination[3] = Saturate(y1 + blue);
        destination[4] = Saturate(y1 + green);
        destination[5] = Saturate(y1 + red);
    }
}

// RowsOf fills this by position, and the two byte orders share a pointer type, so swapping fields
// or initialisers would still compile but would exchange chroma and luma.
struct KernelRows {
    RowKernel uyvy;
    RowKernel yuy2;
    EffectRowKernel uyvyEffects;
    EffectRowKernel yuy2Effects;
};

// Does not test the processor: callers must pass a kernel that KernelSupported accepts.
KernelRows RowsOf(ConversionKernel kernel) {
    switch (kernel) {
#ifdef ZEP_X86_KERNELS
        case ConversionKernel::kSse41:
            return {kernels::Sse41Uyvy, kernels::Sse41Yuy2, kernels::Sse41UyvyEffects,
                    kernels::Sse41Yuy2Effects};
        case ConversionKernel::kAvx2:
            return {kernels::Avx2Uyvy, kernels::Avx2Yuy2, kernels::Avx2UyvyEffects,
                    kernels::Avx2Yuy2Effects};
        case ConversionKernel::kAvx512:
            return {kernels::Avx512Uyvy, kernels::Avx512Yuy2, kernels::Avx512UyvyEffects,
                    kernels::Avx512Yuy2Effects};
        case ConversionKernel::kAvx512Vbmi:
            return {kernels::Avx512VbmiUyvy, kernels::Avx512VbmiYuy2,
                    kernels::Avx512VbmiUyvyEffects, kernels::Avx512VbmiYuy2Effects};
#endif
        // Takes the scalar kernel and, in a build without the x86 kernels, every other value too.
        default:
            return {kernels::ScalarUyvy, kernels::ScalarYuy2, kernels::ScalarUyvyEffects,
                    kernels::ScalarYuy2Effects};
    }
}

}  // namespace

namespace kernels {

void ScalarUyvy(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs) {
    ScalarPairs<PackedOrder::kUyvy>(source, destination, pairs, KeepSamples{});
}

void ScalarYuy2(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs) {
    ScalarPairs<PackedOrder::kYuy2>(source, destination, pairs, KeepSamples{});
}

// Uses only the three lookup tables, not the lane values, so it is correct even when lanesExact is
// false.
void ScalarUyvyEffects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                       const SampleEffects& effects) {
    ScalarPairs<PackedOrder::kUyvy>(source, destination, pairs, TableEffects{effects});
}

void ScalarYuy2Effects(const std::uint8_t* source, std::uint8_t* destination, std::size_t pairs,
                       const SampleEffects& effects) {
    ScalarPairs<PackedOrder::kYuy2>(source, destination, pairs, TableEffects{effects});
}

}  // namespace kernels

// Names a kernel whether or not it is built in or supported. The strings are literals and need no
// freeing.
const char* KernelName(ConversionKernel kernel) {
    switch (kernel) {
        case ConversionKernel::kScalar:
            return "scalar";
        case ConversionKernel::kSse41:
            return "sse4.1";
        case ConversionKernel::kAvx2:
            return "avx2";
        case ConversionKernel::kAvx512:
            return "avx512";
        case ConversionKernel::kAvx512Vbmi:
            return "avx512vbmi";
    }
    return "unknown";
}

bool KernelSupported(ConversionKernel kernel) {
    switch (kernel) {
        case ConversionKernel::kScalar:
            return true;
#ifdef ZEP_X86_KERNELS
        // The compiler's feature test also checks that the system saves the wider registers.
        case ConversionKernel::kSse41:
            // The feature data must be set up before it is queried, which matters if a static
            // initialiser asks early; repeating the call is harmless.
            __builtin_cpu_init();
            return __builtin_cpu_supports("sse4.1");
        case ConversionKernel::kAvx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2");
        case ConversionKernel::kAvx512:
            __builtin_cpu_init();
            // F alone is not enough: the 512-bit operations on bytes and 16-bit lanes belong to
            // BW.
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
        case ConversionKernel::kAvx512Vbmi:
            // The recursive call must stay on the left: it also runs the feature set-up that the
            // VBMI query relies on.
            return KernelSupported(ConversionKernel::kAvx512) &&
                   __builtin_cpu_supports("avx512vbmi");
#endif
        default:
            return false;
    }
}

ConversionKernel BestKernel() {
    // A function-local static is initialised once, even when several threads arrive together.
    static const ConversionKernel best = [] {
        // The list runs from the slowest kernel to the fastest.
        ConversionKernel best = ConversionKernel::kScalar;
        for (ConversionKernel kernel : kAllConversionKernels) {
            // The last supported entry wins, so the result depends on the list's order. The scalar
            // kernel is always supported, so there is always a valid answer.
            if (KernelSupported(kernel)) best = kernel;
        }
        return best;
    }();
    return best;
}

// The fallback to scalar is silent, and support is queried again on each call, so fetch the
// pointer once and reuse it for all rows.
RowKernel RowKernelFor(ConversionKernel kernel, PackedOrder order) {
    const KernelRows rows = RowsOf(KernelSupported(kernel) ? kernel : ConversionKernel::kScalar);
    return order == PackedOrder::kYuy2 ? rows.yuy2 : rows.uyvy;
}

// Cannot see the effects, so it does not consult lanesExact; a caller whose effects have it false
// must ask for kScalar.
EffectRowKernel EffectRowKernelFor(ConversionKernel kernel, PackedOrder order) {
    const KernelRows rows = RowsOf(KernelSupported(kernel) ? kernel : ConversionKernel::kScalar);
    return order == PackedOrder::kYuy2 ? rows.yuy2Effects : rows.uyvyEffects;
}

}  // namespace zep3d::picture
