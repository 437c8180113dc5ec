// SPDX-License-Identifier: LGPL-2.1-or-later
// Conversion speed in megapixels per second at 640 × 480 and 2048 × 1536, one thread, for every
// kernel plain and with each display effect, beside libyuv's UYVY/YUY2 to ARGB, its route to
// 24-bit RGB and a memcpy of the destination bytes. Prints the ratios of the best kernel, plain
// and with effects, to the plain best kernel and to those references after the table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "picture/colour_conversion.h"

#ifdef ZEP_HAVE_LIBYUV
#include <libyuv.h>
#endif

namespace zep3d::picture::test {
namespace {

// Source and destination buffers for one picture size: 2 bytes per pixel packed (614,400 at 640 ×
// 480) and 3 bytes per pixel for BGR (921,600). The constructor fills the source; the destination
// starts as zeros.
struct Frame {
    int width;
    int height;
    std::vector<std::uint8_t> packed;
    std::vector<std::uint8_t> bgr;

    Frame(int w, int h) : width(w), height(h), packed(2 * w * h), bgr(3 * w * h) {
        // The fixed seed gives the same content in each run, so the figures of two runs come from
        // equal input.
        std::uint32_t seed = 12345;
        for (std::size_t i = 0; i < packed.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;  // busy content, no pattern to exploit
            // Takes the top byte because the low bits of a linear congruential generator modulo
            // 2^32 repeat after short periods.
            packed[i] = static_cast<std::uint8_t>(seed >> 24);
        }
    }
    std::size_t Pixels() const { return static_cast<std::size_t>(width) * height; }
};

// Builds the frame of a size on the first request and hands out the same one afterwards, so
// benchmarks of one size work on the same memory. References stay valid while the map grows, since
// std::map does not move its nodes. Nothing locks the map, so callers must stay on one thread.
Frame& FrameOf(int width, int height) {
    static std::map<std::pair<int, int>, Frame> frames;
    auto it = frames.find({width, height});
    if (it == frames.end())
        it = frames.emplace(std::pair{width, height}, Frame(width, height)).first;
    return it->second;
}

// Call it after the timing loop, when the iteration count is final. kIsRate divides the total by
// the measured time: 1000 iterations at 640 × 480 are 307.2 MP, which over 0.1 s gives 3072 MP/s.
// RateCollector looks the counter up by this exact name.
void CountPixels(benchmark::State& state, const Frame& frame) {
    state.counters["MP/s"] = benchmark::Counter(
        static_cast<double>(frame.Pixels()) * static_cast<double>(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate);
}

void Convert(benchmark::State& state, ConversionKernel kernel, std::int32_t type,
             DisplayEffects effects) {
    // Kernels are registered without a check of the processor, so the check is made here, before
    // the timing loop starts. The error mark also keeps the run out of the rates that
    // RateCollector stores.
    if (!KernelSupported(kernel)) {
        state.SkipWithError("kernel not supported on this processor");
        return;
    }
    Frame& frame = FrameOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // The views over the buffers are made outside the loop, so that the loop times the conversion
    // alone.
    const auto destination =
        BgrPicture::Tight(frame.bgr.data(), frame.bgr.size(), frame.width, frame.height);
    const auto source =
        PackedFrame::Tight(frame.packed.data(), frame.packed.size(), frame.width, frame.height);
    for (auto _ : state) {
        ConvertFrameToBgr(effects, destination, source, type, kernel);
        // Together these two calls make the compiler assume that the output is read, so it cannot
        // drop or merge the writes of an iteration.
        benchmark::DoNotOptimize(frame.bgr.data());
        benchmark::ClobberMemory();
    }
    CountPixels(state, frame);
}

// A bound for comparison: the cost of merely writing the 3 destination bytes of each pixel. The
// rate is counted in pixels, not bytes, so that it divides directly into the conversion rates.
void MemcpyDestination(benchmark::State& state) {
    Frame& frame = FrameOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<std::uint8_t> copy(frame.bgr.size(), 1);
    for (auto _ : state) {
        std::memcpy(frame.bgr.data(), copy.data(), copy.size());
        benchmark::DoNotOptimize(frame.bgr.data());
        benchmark::ClobberMemory();
    }
    CountPixels(state, frame);
}

#ifdef ZEP_HAVE_LIBYUV
// The output here is 4 bytes per pixel against 3 for Convert, so it goes to a buffer of its own.
// The strides are in bytes: 1280 in and 2560 out at a width of 640.
void LibyuvToArgb(benchmark::State& state, bool uyvy) {
    Frame& frame = FrameOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<std::uint8_t> argb(4 * frame.Pixels());
    for (auto _ : state) {
        const auto convert = uyvy ? libyuv::UYVYToARGB : libyuv::YUY2ToARGB;
        convert(frame.packed.data(), 2 * frame.width, argb.data(), 4 * frame.width, frame.width,
                frame.height);
        benchmark::DoNotOptimize(argb.data());
        benchmark::ClobberMemory();
    }
    CountPixels(state, frame);
}

// libyuv has no direct UYVY to RGB24; its best route converts a row to ARGB in a small buffer
// that stays in cache and packs it to RGB24.
void LibyuvUyvyToRgb24(benchmark::State& state) {
    Frame& frame = FrameOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<std::uint8_t> row(4 * frame.width);
    for (auto _ : state) {
        for (int y = 0; y < frame.height; ++y) {
            // The strides can be 0 because each call handles a height of 1 and never steps to a
            // second row. The row offsets are worked out here instead: at a width of 640, row 2
            // starts at source byte 2560 and destination byte 3840.
            libyuv::UYVYToARGB(frame.packed.data() + 2 * frame.width * y, 0, row.data(), 0,
                               frame.width, 1);
            libyuv::ARGBToRGB24(row.data(), 0, frame.bgr.data() + 3 * frame.width * y, 0,
                                frame.width, 1);
        }
        benchmark::DoNotOptimize(frame.bgr.data());
        benchmark::ClobberMemory();
    }
    CountPixels(state, frame);
}
#endif

// Width comes first, then height, as the benchmarks read range(0) and range(1). The library
// appends both to the name, for example "/640/480", and PrintRatios spells its size keys the same
// way.
void Sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Args({640, 480})->Args({2048, 1536})->Unit(benchmark::kMicrosecond);
}

struct NamedEffects {
    const char* name;
    DisplayEffects effects;
};

// The viewer's default settings.
std::vector<NamedEffects> EffectSettings() {
    DisplayEffects binarise;
    binarise.binariseOn = true;
    DisplayEffects level;
    level.levelOn = true;
    // Starts from a copy of the first setting, so binarising is already on and just the level
    // switch is added.
    DisplayEffects both = binarise;
    both.levelOn = true;
    return {{"binarise", binarise}, {"level", level}, {"binarise+level", both}};
}

// Must run before the benchmarks are started. The names built here are also the lookup keys of
// PrintRatios: if one is changed here alone, its ratio lines silently vanish from the output.
void RegisterAll() {
    for (ConversionKernel kernel : kAllConversionKernels) {
        const std::string name = std::string("Convert/uyvy/") + KernelName(kernel);
        benchmark::RegisterBenchmark(name.c_str(), Convert, kernel, ZEP3D_PICTURE_UYVY,
                                     DisplayEffects{})
            ->Apply(Sizes);
    }
    benchmark::RegisterBenchmark("Convert/yuy2/best", Convert, BestKernel(), ZEP3D_PICTURE_YUY2,
                                 DisplayEffects{})
        ->Apply(Sizes);
    for (const NamedEffects& setting : EffectSettings()) {
        for (ConversionKernel kernel : kAllConversionKernels) {
            const std::string name =
                std::string("Convert/uyvy-") + setting.name + "/" + KernelName(kernel);
            benchmark::RegisterBenchmark(name.c_str(), Convert, kernel, ZEP3D_PICTURE_UYVY,
                                         setting.effects)
                ->Apply(Sizes);
        }
    }
    benchmark::RegisterBenchmark("memcpy/destination-bytes", MemcpyDestination)->Apply(Sizes);
#ifdef ZEP_HAVE_LIBYUV
    benchmark::RegisterBenchmark("libyuv/UYVYToARGB", LibyuvToArgb, true)->Apply(Sizes);
    benchmark::RegisterBenchmark("libyuv/YUY2ToARGB", LibyuvToArgb, false)->Apply(Sizes);
    benchmark::RegisterBenchmark("libyuv/UYVYToARGB+ARGBToRGB24", LibyuvUyvyToRgb24)->Apply(Sizes);
#endif
}

// Keeps the median rate (or the only rate) of each benchmark for the ratio table.
class RateCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Without repetitions the one iteration run is the result. With repetitions the
            // separate runs are passed over and the median aggregate is stored under the same run
            // name, which carries no "_median" suffix.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const auto counter = run.counters.find("MP/s");
            if ((single || median) && counter != run.counters.end() && !run.error_occurred) {
                rates[run.run_name.str()] = counter->second.value;
            }
        }
        // The base class still prints the usual table; without this call the rates would be
        // collected but not shown.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

void PrintRatio(const std::map<std::string, double>& rates, const std::string& ours,
                const std::string& theirs, const char* size) {
    const auto our = rates.find(ours + "/" + size);
    const auto their = rates.find(theirs + "/" + size);
    // A rate is absent when a benchmark was filtered out on the command line, was skipped with an
    // error, or was not built in, as with libyuv. Such a pair prints no line, and a zero reference
    // never becomes a divisor.
    if (our == rates.end() || their == rates.end() || their->second <= 0) return;
    std::printf("  %-10s %-40s %-30s %6.0f / %6.0f = %.2fx\n", size, ours.c_str(), theirs.c_str(),
                our->second, their->second, our->second / their->second);
}

// The best kernel, plain and with each effect, over the references (MP/s over MP/s).
void PrintRatios(const std::map<std::string, double>& rates) {
    const std::string best = KernelName(BestKernel());
    const std::string plain = "Convert/uyvy/" + best;
    const char* references[] = {"libyuv/UYVYToARGB", "libyuv/UYVYToARGB+ARGBToRGB24",
                                "memcpy/destination-bytes"};
    std::printf("\nRatios, best kernel %s (MP/s over reference MP/s):\n", best.c_str());
    for (const char* size : {"640/480", "2048/1536"}) {
        for (const char* reference : references) PrintRatio(rates, plain, reference, size);
        for (const NamedEffects& setting : EffectSettings()) {
            const std::string effect = std::string("Convert/uyvy-") + setting.name + "/" + best;
            // Effect over plain shows what the effect costs: 0.50x means that the same kernel runs
            // at half its plain speed.
            PrintRatio(rates, effect, plain, size);
            for (const char* reference : references) PrintRatio(rates, effect, reference, size);
        }
    }
}

}  // namespace
}  // namespace zep3d::picture::test

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so whatever is left is a mistake and ends
    // the run before any timing.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    zep3d::picture::test::RegisterAll();
    zep3d::picture::test::RateCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    zep3d::picture::test::PrintRatios(reporter.rates);
    return 0;
}
