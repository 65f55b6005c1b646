// Effect set-up on the CPU: the safe-math rewrite of a lightning-sized text, and the whole
// construction of one framework instance (parameters and every program source).
#include <benchmark/benchmark.h>

#include "framework/SafeMathRewrite.h"
#include "glsl/fx_prelude.h"
#include "glsl/fx_wrapper_main.h"
#include "tests/plugins/TestFXEffect.h"

namespace {

void BM_SafeMathRewrite(benchmark::State& state) {
    // The prelude, an effect of a few kilobytes and the wrapper: what one main program rewrites.
    std::string effect;
    while (effect.size() < 6000)
        effect += "float f(vec2 p){ return pow(abs(p.x), 1.5) + sqrt(max(p.y, 0.0)) + smoothstep(0.0, 1.0, length(p)); }\n";
    const std::string text = std::string(vrk::glsl::fx_prelude) + effect + vrk::glsl::fx_wrapper_main;
    for (auto _ : state) benchmark::DoNotOptimize(SafeMathRewrite(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["text_bytes"] = double(text.size());
}

void BM_InstanceSetup(benchmark::State& state) {
    TestFXConfig config;
    config.make3D = true;
    config.pre = true;
    config.ownParams = {"Length", "Spread", "Motion_Sens"};
    for (auto _ : state) {
        TestFXEffect fx(config);
        benchmark::DoNotOptimize(fx.GetFragmentCode().data());
    }
}

BENCHMARK(BM_SafeMathRewrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InstanceSetup)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
