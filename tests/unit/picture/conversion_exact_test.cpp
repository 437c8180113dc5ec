// SPDX-License-Identifier: LGPL-2.1-or-later
// Every kernel against the defining arithmetic, for every (Y, U, V) in both pixels of a pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "picture/colour_conversion.h"
#include "picture/conversion_kernels.h"

namespace zep3d::picture::test {
namespace {

struct Bgr {
    int b, g, r;
    bool operator==(const Bgr&) const = default;
};

Bgr Reference(int y, int u, int v) {
    std::uint8_t bytes[3];
    StoreBgrPixel(StandardConversionTables(), bytes, 100000 * y, u, v);
    return {bytes[0], bytes[1], bytes[2]};
}

TEST(StoreBgrPixel, KnownColours) {
    struct Case {
        int y, u, v;
        Bgr expected;
    };
    const Case cases[] = {
        {0, 128, 128, {0, 0, 0}},        {255, 128, 128, {255, 255, 255}},
        {0, 255, 128, {225, 0, 0}},       // blue term truncates to 225, green negative → 0
        {128, 0, 0, {0, 255, 0}},         // green saturates, red and blue negative → 0
        {1, 127, 128, {0, 1, 1}},         // negative blue sum truncates to 0, not −1
        {75, 86, 255, {0, 0, 253}},       // the level view's marker colour
        {200, 86, 255, {125, 123, 255}},  // a left sample of 200 beside a marked right one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Reference(c.y, c.u, c.v), c.expected) << c.y << "," << c.u << "," << c.v;
    }
}

// One row per V holding every U, each U in 256 pairs (Y0 = i, Y1 = 255 − i), so every (Y, U, V)
// appears at both pixel positions of a pair. The reference is computed once per V.
class ExhaustiveRows {
public:
    static constexpr std::size_t kPairs = 256 * 256;

    ExhaustiveRows() {
        for (std::size_t pair = 0; pair < kPairs; ++pair) {
            const auto u = static_cast<std::uint8_t>(pair / 256);
            const auto y0 = static_cast<std::uint8_t>(pair % 256);
            const auto y1 = static_cast<std::uint8_t>(255 - y0);
            const std::uint8_t uyvy[4] = {u, y0, 0, y1};
            const std::uint8_t yuy2[4] = {y0, u, y1, 0};
            std::memcpy(&uyvy_[4 * pair], uyvy, 4);
            std::memcpy(&yuy2_[4 * pair], yuy2, 4);
        }
    }

    void Build(int v) {
        for (std::size_t pair = 0; pair < kPairs; ++pair) {
            uyvy_[4 * pair + 2] = static_cast<std::uint8_t>(v);
            yuy2_[4 * pair + 3] = static_cast<std::uint8_t>(v);
        }
        for (int u = 0; u < 256; ++u) {
            std::uint8_t reference[256][3];
            for (int y = 0; y < 256; ++y) {
                StoreBgrPixel(StandardConversionTables(), reference[y], 100000 * y, u, v);
            }
            for (int i = 0; i < 256; ++i) {
                std::uint8_t* expected = &expected_[6 * (u * 256 + i)];
                std::memcpy(expected, reference[i], 3);
                std::memcpy(expected + 3, reference[255 - i], 3);
            }
        }
    }

    // The first pair that differs from the reference, as text; empty when all match.
    std::string Check(RowKernel kernel, PackedOrder order, int v) {
        kernel(order == PackedOrder::kUyvy ? uyvy_.data() : yuy2_.data(), out_.data(), kPairs);
        if (std::memcmp(out_.data(), expected_.data(), out_.size()) == 0) return {};
        const auto first = std::mismatch(out_.begin(), out_.end(), expected_.begin()).first;
        const std::size_t pair = static_cast<std::size_t>(first - out_.begin()) / 6;
        return "U " + std::to_string(pair / 256) + " V " + std::to_string(v) + " Y0 " +
               std::to_string(pair % 256) + " Y1 " + std::to_string(255 - pair % 256);
    }

private:
    std::vector<std::uint8_t> expected_ = std::vector<std::uint8_t>(6 * kPairs);
    std::vector<std::uint8_t> uyvy_ = std::vector<std::uint8_t>(4 * kPairs);
    std::vector<std::uint8_t> yuy2_ = std::vector<std::uint8_t>(4 * kPairs);
    std::vector<std::uint8_t> out_ = std::vector<std::uint8_t>(6 * kPairs);
};

TEST(ConversionKernels, EverySupportedKernelMatchesTheDefinitionForEverySample) {
    ExhaustiveRows rows;
    for (int v = 0; v < 256; ++v) {
        rows.Build(v);
        for (ConversionKernel kernel : kAllConversionKernels) {
            if (!KernelSupported(kernel)) continue;
            for (PackedOrder order : {PackedOrder::kUyvy, PackedOrder::kYuy2}) {
                const std::string mismatch = rows.Check(RowKernelFor(kernel, order), order, v);
                ASSERT_EQ(mismatch, "")
                    << KernelName(kernel) << (order == PackedOrder::kUyvy ? " UYVY" : " YUY2");
            }
        }
    }
}

TEST(ConversionKernels, ShortRowsUseTheTailPathExactly) {
    // Lengths around every kernel's step (8, 16, 32 pairs) exercise the vector body and the tail.
    std::vector<std::uint8_t> source(4 * 100);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::uint8_t>(i * 97 + 13);
    for (ConversionKernel kernel : kAllConversionKernels) {
        if (!KernelSupported(kernel)) continue;
        for (std::size_t pairs : {1u, 7u, 8u, 15u, 16u, 17u, 31u, 33u, 65u, 100u}) {
            std::vector<std::uint8_t> got(6 * pairs + 1, 0xEE);
            std::vector<std::uint8_t> want(6 * pairs);
            RowKernelFor(kernel, PackedOrder::kUyvy)(source.data(), got.data(), pairs);
            for (std::size_t p = 0; p < pairs; ++p) {
                const std::uint8_t* s = &source[4 * p];
                StoreBgrPixel(StandardConversionTables(), &want[6 * p], 100000 * s[1], s[0], s[2]);
                StoreBgrPixel(StandardConversionTables(), &want[6 * p + 3], 100000 * s[3], s[0],
                              s[2]);
            }
            EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()))
                << KernelName(kernel) << " pairs " << pairs;
            EXPECT_EQ(got.back(), 0xEE) << "wrote past the row: " << KernelName(kernel);
        }
    }
}

TEST(ConversionKernels, BestKernelIsSupportedAndUnsupportedFallsBackToScalar) {
    EXPECT_TRUE(KernelSupported(BestKernel()));
    for (ConversionKernel kernel : kAllConversionKernels) {
        if (KernelSupported(kernel)) continue;
        EXPECT_EQ(RowKernelFor(kernel, PackedOrder::kUyvy),
                  RowKernelFor(ConversionKernel::kScalar, PackedOrder::kUyvy));
    }
}

}  // namespace
}  // namespace zep3d::picture::test
