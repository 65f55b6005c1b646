// The debris layer's cost.
// - The lightning's whole frame at 1280 x 720 with `Material` "Sparks" (the debris layer on:
//   main pass into the debris target, four simulation stages, atlas, tile masks, piece draw)
//   against "None" (main pass straight to the host).
// - The piece draw alone with "Sparks" (and "Fragment", a lit material), tile masks and draw as
//   shipped against the draw that visits all 96 pieces per pixel (the test-only reference), on
//   the same state: the lightning in-process after a dozen frames of the clip. The reference
//   runs once: it takes seconds.
// The clip moves, so pieces are born and drawn. Each iteration ends with glFinish.
#include <benchmark/benchmark.h>

#include "bench/BenchContext.h"

#include <GL/glew.h>

#include <string>
#include <vector>

#include "debris/Materials.h"
#include "effects/lightning/VELT_Lightning.h"
#include "headless/HostDriver.h"
#include "headless/HostFramebuffer.h"
#include "headless/HostGLState.h"
#include "headless/InputTexture.h"
#include "headless/PluginLibrary.h"
#include "headless/SyntheticClip.h"
#include "tests/gl/ProgramBuilds.h"
#include "tests/gl/reference_passes/debris/ReferenceDebrisDraw.h"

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
    // Warm up as vrkhost bench does: past the plugin's program builds, spread over its first
    // frames, then the fields settle and the first pieces are born.
    for (; frame < 60; ++frame) {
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

enum class DrawKind { TileMasks, Reference };

void BM_DebrisDraw(benchmark::State& state, DrawKind kind) {
    if (!vrk::bench::Context()) return state.SkipWithError("no GL context");
    const int w = int(state.range(0)), h = int(state.range(1)), row = int(state.range(2));
    HostFramebuffer output;
    InputTexture input;
    std::string error;
    if (!output.Create(uint32_t(w), uint32_t(h), FramebufferFormat::RGBA8, &error) ||
        !input.Create(uint32_t(w), uint32_t(h), TexturePadding::None, &error))
        return state.SkipWithError(error.c_str());
    HostGLState hostState(output.Name(), w, h);
    hostState.Apply(true);
    VELT_Lightning fx;
    const FFGLViewportStruct viewport{0, 0, uint32_t(w), uint32_t(h)};
    ffglex::FFGLScreenQuad quad;
    vrk::test::ReferenceDebrisDraw reference;
    if (fx.InitGL(&viewport) != FF_SUCCESS || !quad.Initialise() || !reference.Build())
        return state.SkipWithError("GL initialisation failed");
    for (FFUInt32 i = 0; i < fx.GetNumParams(); ++i) {
        const std::string& name = fx.GetParamInfo(i)->name;
        if (name == "Material") fx.SetFloatParameter(i, float(row + 2));  // past "None" and "Auto"
        if (name == "Render_Scale") fx.SetFloatParameter(i, 1.0f);  // Full
    }
    // A host's frames build the queued programs a step at a time; here all are built first, so
    // the layer runs from the first frame and the clip's frames shed pieces.
    fx.Debris().QueuePrograms();
    vrk::test::SettleProgramBuilds();
    FFGLTextureStruct texture = input.Description();
    FFGLTextureStruct* list[1] = {&texture};
    ProcessOpenGLStruct frame{1, list, output.Name()};
    const SyntheticClip clip(uint32_t(w), uint32_t(h), 60.0);
    double t = 0.0;
    for (uint64_t n = 0; n < 12; ++n) {
        input.Upload(clip.Frame(20 + n).data());
        fx.SetTime(t += 1.0 / 60.0);
        hostState.Apply(false);
        fx.ProcessOpenGL(&frame);
    }
    DebrisLayer& layer = fx.Debris();
    debris::DebrisInputs in;
    in.dt = 1.0f / 60.0f;
    in.row = row;
    in.viewport[2] = w;
    in.viewport[3] = h;
    // A layer that never ran draws nothing: its time would be no figure at all.
    const bool ran = layer.StateExists() && layer.ProgramsBuilt();
    int live = 0;
    if (ran) {
        std::vector<float> s1(size_t(debris::kPieces) * 4);
        ffglex::ScopedFBOBinding bind(layer.StateFramebuffer(layer.CurrentSet(), 1));
        glReadPixels(0, 0, debris::kPieces, 1, GL_RGBA, GL_FLOAT, s1.data());
        for (int i = 0; i < debris::kPieces; ++i) live += s1[size_t(i) * 4] > 0.0f;
    } else {
        state.SkipWithError("the debris layer did not run");
    }
    hostState.Apply(false);
    glFinish();
    for (auto _ : state) {
        if (kind == DrawKind::TileMasks)
            layer.Draw(quad, in);
        else
            reference.Draw(quad, layer, in);
        glFinish();
    }
    state.counters["live_pieces"] = live;
    reference.Release();
    quad.Release();
    fx.DeInitGL();
    output.Release();
    input.Release();
}

// The shipped draw repeats a few times to steady its figure; the reference is too slow for that.
// Arguments: width, height, material row.
BENCHMARK_CAPTURE(BM_DebrisDraw, tile_masks, DrawKind::TileMasks)
    ->ArgNames({"w", "h", "row"})
    ->Args({1280, 720, debris::kSparks})->Args({1920, 1080, debris::kSparks})->Args({1280, 720, debris::kFragment})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_DebrisDraw, reference, DrawKind::Reference)
    ->ArgNames({"w", "h", "row"})
    ->Args({1280, 720, debris::kSparks})->Args({1920, 1080, debris::kSparks})->Args({1280, 720, debris::kFragment})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
