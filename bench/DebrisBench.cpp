// The lightning's whole frame at 1280 x 720 with `Material` "Sparks" (the debris layer on:
// main pass into the debris target, four simulation stages, atlas, piece draw) against
// "None" (main pass straight to the host). The clip moves, so pieces are born and drawn.
// Each iteration ends with glFinish.
#include <benchmark/benchmark.h>

#include "bench/BenchContext.h"

#include <GL/glew.h>

#include <string>
#include <vector>

#include "headless/HostDriver.h"
#include "headless/PluginLibrary.h"
#include "headless/SyntheticClip.h"

namespace {

using namespace vrk::headless;

using vrk::bench::PluginPath;

void BM_LightningDebris(benchmark::State& state, float material) {
    if (!vrk::bench::Context()) return state.SkipWithError("no GL context");
    std::string error;
    auto library = PluginLibrary::Load(PluginPath("VrkLightning"), &error);
    if (!library) return state.SkipWithError(error.c_str());
    HostDriver host(library->PlugMain());
    HostSettings settings;
    settings.width = 1280;
    settings.height = 720;
    settings.checkState = false;  // time the plugin, not the host's checks
    if (!host.Start(settings, &error) || !host.Instantiate(&error)) return state.SkipWithError(error.c_str());
    for (const ParameterInfo& p : host.Parameters())
        if (p.name == "Material") host.SetParameter(p.index, material);
    // The clip's frames are made up front so the loop times only upload and render.
    SyntheticClip clip(settings.width, settings.height, 60.0);
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 16; ++i) frames.push_back(clip.Frame(uint64_t(20 + i)));
    double t = 0.0;
    size_t frame = 0;
    // Warm up the fields and let the first pieces be born.
    for (; frame < 5; ++frame) {
        host.UploadInput(frames[frame % frames.size()].data());
        host.SetTime(t += 1.0 / 60.0);
        host.ProcessFrame();
    }
    glFinish();
    for (auto _ : state) {
        host.UploadInput(frames[frame++ % frames.size()].data());
        host.SetTime(t += 1.0 / 60.0);
        host.ProcessFrame();
        glFinish();
    }
    host.Stop();
}

BENCHMARK_CAPTURE(BM_LightningDebris, None, 0.0f)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_LightningDebris, Sparks, 9.0f)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
