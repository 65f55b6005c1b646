// Time per processed frame at 1280 x 720 through the headless host, next to the host's own
// copy of the same input without any plugin. Each iteration ends with glFinish, so the
// figure is the whole GPU frame on this machine's renderer.
#include <benchmark/benchmark.h>

#include "bench/BenchContext.h"

#include <GL/glew.h>

#include <memory>
#include <string>

#include "headless/GLContext.h"
#include "headless/HostDriver.h"
#include "headless/InputCopyPass.h"
#include "headless/PluginLibrary.h"
#include "headless/SyntheticClip.h"

namespace {

using namespace vrk::headless;

using vrk::bench::Context;

using vrk::bench::PluginPath;

HostSettings Settings(benchmark::State& state) {
    HostSettings settings;
    settings.width = uint32_t(state.range(0));
    settings.height = uint32_t(state.range(1));
    settings.checkState = false;  // time the plugin, not the host's checks
    return settings;
}

void BM_PluginFrame(benchmark::State& state, const char* plugin) {
    if (!Context()) return state.SkipWithError("no GL context");
    std::string error;
    auto library = PluginLibrary::Load(PluginPath(plugin), &error);
    if (!library) return state.SkipWithError(error.c_str());
    HostDriver host(library->PlugMain());
    const HostSettings settings = Settings(state);
    if (!host.Start(settings, &error) || !host.Instantiate(&error)) return state.SkipWithError(error.c_str());
    SyntheticClip clip(settings.width, settings.height, 60.0);
    host.UploadInput(clip.Frame(30).data());
    double t = 0.0;
    // Frames that still build programs (the plugin spreads them over its first frames) or only
    // show the input while it does are no steady frame.
    for (int k = 0; k < 60; ++k) {
        host.SetTime(t += 1.0 / 60.0);
        host.ProcessFrame();
    }
    glFinish();
    for (auto _ : state) {
        host.SetTime(t += 1.0 / 60.0);
        host.ProcessFrame();
        glFinish();
    }
    host.Stop();
}

void BM_HostCopyOnly(benchmark::State& state) {
    if (!Context()) return state.SkipWithError("no GL context");
    const HostSettings settings = Settings(state);
    std::string error;
    HostFramebuffer output;
    InputTexture input;
    InputCopyPass copy;
    if (!output.Create(settings.width, settings.height, settings.outputFormat, &error) ||
        !input.Create(settings.width, settings.height, settings.inputPadding, &error) || !copy.Create(&error))
        return state.SkipWithError(error.c_str());
    SyntheticClip clip(settings.width, settings.height, 60.0);
    input.Upload(clip.Frame(30).data());
    glBindFramebuffer(GL_FRAMEBUFFER, output.Name());
    glViewport(0, 0, GLsizei(settings.width), GLsizei(settings.height));
    for (auto _ : state) {
        copy.Draw(input);
        glFinish();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    copy.Release();
    input.Release();
    output.Release();
}

BENCHMARK_CAPTURE(BM_PluginFrame, VrkLightning, "VrkLightning")->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PluginFrame, VrkPassThrough, "VrkPassThrough")->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PluginFrame, FXProbe_no_blobs, "VrkFXProbe")->Args({640, 360})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_PluginFrame, BlobProbe_tracking, "VrkBlobProbe")->Args({640, 360})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HostCopyOnly)->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
