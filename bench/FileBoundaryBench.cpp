// vrkhost's alpha conversions at the file boundary, per 1280 x 720 frame: the CPU cost a render
// adds to every decoded frame (premultiply) and every written one (straight or over a colour).
#include "headless/PremultipliedPixels.h"
#include "headless/SyntheticClip.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace vrk::headless;

// Argument 0: the built-in clip's frame (mostly transparent, an opaque figure, an antialiased
// edge); 1: the same with every alpha a different value, the worst case.
std::vector<uint8_t> Frame(int64_t kind) {
    std::vector<uint8_t> frame = SyntheticClip(1280, 720, 30.0).Frame(17);
    if (kind == 1)
        for (size_t i = 0; i < frame.size(); i += 4) frame[i + 3] = static_cast<uint8_t>(i / 4 % 255 + 1);
    return frame;
}

void BM_Premultiply(benchmark::State& state) {
    const std::vector<uint8_t> source = Frame(state.range(0));
    std::vector<uint8_t> pixels = source;
    for (auto _ : state) {
        pixels = source;
        PremultiplyRgba8(pixels.data(), pixels.size() / 4);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_Premultiply)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WriteStraight(benchmark::State& state) {
    const std::vector<uint8_t> source = Frame(state.range(0));
    std::vector<uint8_t> pixels = source;
    for (auto _ : state) {
        pixels = source;
        PrepareForFile(pixels.data(), pixels.size() / 4, true, std::nullopt);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_WriteStraight)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WriteOverBlack(benchmark::State& state) {
    const std::vector<uint8_t> source = Frame(state.range(0));
    std::vector<uint8_t> pixels = source;
    for (auto _ : state) {
        pixels = source;
        PrepareForFile(pixels.data(), pixels.size() / 4, false, std::nullopt);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_WriteOverBlack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The copy alone, which every case above includes.
void BM_CopyOnly(benchmark::State& state) {
    const std::vector<uint8_t> source = Frame(state.range(0));
    std::vector<uint8_t> pixels = source;
    for (auto _ : state) {
        pixels = source;
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_CopyOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
