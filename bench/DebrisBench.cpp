// The debris layer's cost.
// - The lightning's whole frame at 1920 x 1080 with `Material` "Sparks" (the debris layer on:
//   main pass into the debris target, four simulation stages, atlas, tile masks, piece draw)
//   against "None" (main pass straight to the host), on moving frames of the clip after 60
//   frames, where pieces are alive (vrkhost bench shows one still picture, which sheds none).
// - The piece draw alone with "Sparks" (and "Fragment", a lit material), tile masks and draw as
//   shipped against the draw that visits all 96 pieces per pixel (the test-only reference), on
//   the same state: the lightning in-process after a dozen frames of the clip. The reference
//   runs once: it takes seconds.
// - The piece loop's trips over the clip's first 40 frames at 1920 x 1080 (a copy of the piece
//   draw that counts instead of drawing): what a GPU's groups run, per frame.
// The clip moves, so pieces are born and drawn. Each iteration ends with glFinish.
#include <benchmark/benchmark.h>

#include "bench/BenchContext.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "debris/DebrisLayer.h"
#include "debris/MaterialVariant.h"
#include "debris/Materials.h"
#include "glsl/debris_draw.h"
#include "pipeline/PassSupport.h"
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
    settings.width = 1920;
    settings.height = 1080;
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

BENCHMARK_CAPTURE(BM_LightningDebris, None, 0.0f)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK_CAPTURE(BM_LightningDebris, Sparks, 9.0f)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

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

// ---- Trips of the piece loop ----------------------------------------------------------------

// The piece draw with counters instead of colour: per pixel, the pieces whose body it runs, or,
// with traceDrawn, those it draws (m > 0.001). A copy of the shipped text with a few lines
// changed, so it follows the shipped loops; empty when an anchor is gone.
std::string TracingDraw(int row) {
    std::string text = debris::MaterialVariant(vrk::glsl::debris_draw, debris::MaterialAt(row));
    const std::pair<const char*, const char*> edits[] = {
        {"flat in uvec3 pieces;", "uniform usampler2D binTex;\nuniform bool traceDrawn;\nuvec3 pieces;"},
        {"out vec4 fragColor;", "out uvec4 traced;\nvec4 fragColor;"},
        {"void main()\n{",
         "void main()\n{\n\tpieces = texelFetch( binTex, ivec2( gl_FragCoord.xy ) / 16, 0 ).xyz;\n"
         "\tuvec3 bodyBits = uvec3( 0u ), drawnBits = uvec3( 0u );"},
        {"\t\t\tfloat life = S1.r;\n", "\t\t\tfloat life = S1.r;\n\t\t\tbodyBits[i >> 5] |= 1u << uint( i & 31 );\n"},
        {"if( m <= 0.001 ) continue;", "if( m <= 0.001 ) continue;\n\t\t\tdrawnBits[i >> 5] |= 1u << uint( i & 31 );"},
        {"\tfragColor = vec4( clamp( o.rgb, vec3( 0.0 ), vec3( o.a ) ), o.a );",
         "\tfragColor = vec4( clamp( o.rgb, vec3( 0.0 ), vec3( o.a ) ), o.a );\n"
         "\ttraced = uvec4( traceDrawn ? drawnBits : bodyBits, 0u );"},
    };
    for (const auto& [from, to] : edits) {
        const size_t at = text.find(from);
        if (at == std::string::npos) return {};
        text.replace(at, std::strlen(from), to);
    }
    return text;
}

struct Sample {
    double mean = 0.0;
    int max = 0;
    void Add(int v, double weight, double total) {
        mean += v * weight / total;
        max = std::max(max, v);
    }
};

// Frames 1-40 of the built-in clip at 1920 x 1080, 30 fps, as vrkhost render plays it: per frame
// the fragments the piece draw shades (the pixels of tiles whose mask names a piece) and the
// trips of its first loop per fragment (the set bits of its tile's mask, the same for every pixel
// of a tile, so also per group); then per group of 4 x 4 pixels (a GPU's SIMD16 group runs a loop
// as long as its longest lane): the second loop's trips, the largest count of pieces whose body
// a lane runs; the pieces whose body some lane runs (what a loop over the tile's pieces that
// skips the body where no lane needs it pays); and the pieces some lane draws. Printed per frame;
// the counters are the means over frames 25-40, where the debris has built up.
void BM_DebrisPieceTrips(benchmark::State& state) {
    if (!vrk::bench::Context()) return state.SkipWithError("no GL context");
    const int w = 1920, h = 1080, row = int(state.range(0));
    const double fps = 30.0;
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
    ffglex::FFGLShader tracing;
    pipeline::RenderTarget counts;
    const std::string tracingText = TracingDraw(row);
    if (tracingText.empty()) return state.SkipWithError("the piece draw's text no longer has the traced lines");
    if (fx.InitGL(&viewport) != FF_SUCCESS || !quad.Initialise() ||
        !vrk::test::BuildQuadProgramNow(tracing, tracingText.c_str()) || !counts.Initialise(w, h, GL_RGBA32UI))
        return state.SkipWithError("GL initialisation failed");
    for (FFUInt32 i = 0; i < fx.GetNumParams(); ++i) {
        const std::string& name = fx.GetParamInfo(i)->name;
        if (name == "Material") fx.SetFloatParameter(i, float(row + 2));
        if (name == "Debris") fx.SetFloatParameter(i, 1.0f);
    }
    fx.Debris().QueuePrograms();
    vrk::test::SettleProgramBuilds();
    FFGLTextureStruct texture = input.Description();
    FFGLTextureStruct* list[1] = {&texture};
    ProcessOpenGLStruct frame{1, list, output.Name()};
    const SyntheticClip clip(uint32_t(w), uint32_t(h), fps);
    const debris::Material& mat = debris::MaterialAt(row);
    const int tilesX = debris::TileCount(w), tilesY = debris::TileCount(h);
    std::vector<uint32_t> masks(size_t(tilesX) * tilesY * 4);
    std::vector<uint32_t> body(size_t(w) * h * 4), drawn(size_t(w) * h * 4);
    std::printf("%5s %5s %6s %10s %7s %5s %11s %9s %11s %11s\n", "frame", "live", "tiles", "fragments", "trips",
                "max", "body trips", "max", "any body", "any drawn");
    double steady[5] = {0, 0, 0, 0, 0};
    int steadyBodyMax = 0;
    int steadyFrames = 0, steadyMax = 0;
    for (auto _ : state) {
        for (int n = 1; n <= 40; ++n) {
            input.Upload(clip.Frame(uint64_t(n - 1)).data());
            fx.SetTime(double(n - 1) / fps);
            hostState.Apply(false);
            fx.ProcessOpenGL(&frame);
            DebrisLayer& layer = fx.Debris();
            if (!layer.StateExists() || !layer.ProgramsBuilt()) return state.SkipWithError("the debris layer did not run");
            {
                ffglex::ScopedFBOBinding bind(layer.PieceMasks().GetGLID());
                glReadPixels(0, 0, tilesX, tilesY, GL_RGBA_INTEGER, GL_UNSIGNED_INT, masks.data());
            }
            std::vector<float> s1(size_t(debris::kPieces) * 4);
            {
                ffglex::ScopedFBOBinding bind(layer.StateFramebuffer(layer.CurrentSet(), 1));
                glReadPixels(0, 0, debris::kPieces, 1, GL_RGBA, GL_FLOAT, s1.data());
            }
            int live = 0;
            for (int i = 0; i < debris::kPieces; ++i) live += s1[size_t(i) * 4] > 0.0f;
            // The traced draw over the whole target, reading the same masks, state and atlas.
            {
                const int set = layer.CurrentSet();
                ffglex::ScopedViewport keep(0, 0, w, h);
                ffglex::ScopedShaderBinding program(tracing.GetGLID());
                const char* samplers[] = {"fxTex", "atlasTex", "s0Tex", "s1Tex", "s2Tex", "s3Tex", "binTex"};
                const GLuint textures[] = {layer.Target()->GetTextureID(), layer.StateTexture(set, debris::kStateTextures),
                                           layer.StateTexture(set, 0), layer.StateTexture(set, 1),
                                           layer.StateTexture(set, 2), layer.StateTexture(set, 3),
                                           layer.PieceMasks().GetTextureID()};
                for (GLuint unit = 0; unit < 7; ++unit) {
                    tracing.Set(samplers[unit], int(unit));
                    pipeline::BindUnit(unit, textures[unit]);
                }
                tracing.Set("viewportRect", 0.0f, 0.0f, float(w), float(h));
                tracing.Set("aspect", float(w) / float(h));
                tracing.Set("ptime", layer.Clock());
                tracing.Set("lastDt", float(1.0 / fps));
                tracing.Set("mLife", mat.mLife);
                tracing.Set("mStretch", mat.mStretch);
                tracing.Set("mExpand", mat.mExpand);
                tracing.Set("mTwinkle", mat.mTwinkle);
                tracing.Set("mAdditive", mat.mAdditive);
                tracing.Set("mQuant", mat.mQuant);
                tracing.Set("mFlutA", mat.mFlutA);
                tracing.Set("mFlutW", mat.mFlutW);
                tracing.Set("mShape", int(mat.mShape));
                for (int k = 0; k < 2; ++k) {
                    tracing.Set("traceDrawn", k);
                    ffglex::ScopedFBOBinding bind(counts.GetGLID());
                    quad.Draw();
                    glReadPixels(0, 0, w, h, GL_RGBA_INTEGER, GL_UNSIGNED_INT, (k ? drawn : body).data());
                }
                pipeline::UnbindUnits({0, 1, 2, 3, 4, 5, 6});
            }
            const auto bits = [](const uint32_t* word) {
                return __builtin_popcount(word[0]) + __builtin_popcount(word[1]) + __builtin_popcount(word[2]);
            };
            int tiles = 0;
            long fragments = 0;
            for (int t = 0; t < tilesX * tilesY; ++t)
                if (bits(&masks[size_t(t) * 4])) {
                    ++tiles;
                    fragments += long(std::min(16, w - t % tilesX * 16)) * std::min(16, h - t / tilesX * 16);
                }
            Sample trips, groupTrips, groupBody, groupDrawn;
            long groups = 0;
            for (int y = 0; y < h; y += 4)
                for (int x = 0; x < w; x += 4)
                    groups += bits(&masks[(size_t(y / 16) * tilesX + x / 16) * 4]) != 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int n = bits(&masks[(size_t(y / 16) * tilesX + x / 16) * 4]);
                    if (n) trips.Add(n, 1.0, double(fragments));
                }
            for (int y = 0; y < h; y += 4)
                for (int x = 0; x < w; x += 4) {
                    const uint32_t* tile = &masks[(size_t(y / 16) * tilesX + x / 16) * 4];
                    if (!bits(tile)) continue;
                    uint32_t b[3] = {0, 0, 0}, d[3] = {0, 0, 0};
                    int longest = 0;
                    for (int yy = y; yy < std::min(y + 4, h); ++yy)
                        for (int xx = x; xx < std::min(x + 4, w); ++xx) {
                            longest = std::max(longest, bits(&body[(size_t(yy) * w + xx) * 4]));
                            for (int k = 0; k < 3; ++k) {
                                b[k] |= body[(size_t(yy) * w + xx) * 4 + k];
                                d[k] |= drawn[(size_t(yy) * w + xx) * 4 + k];
                            }
                        }
                    groupTrips.Add(longest, 1.0, double(groups));
                    groupBody.Add(bits(b), 1.0, double(groups));
                    groupDrawn.Add(bits(d), 1.0, double(groups));
                }
            std::printf("%5d %5d %6d %10ld %7.2f %5d %11.2f %9d %11.2f %11.2f\n", n, live, tiles, fragments, trips.mean,
                        trips.max, groupTrips.mean, groupTrips.max, groupBody.mean, groupDrawn.mean);
            if (n >= 25) {
                const double values[5] = {double(fragments), trips.mean, groupTrips.mean, groupBody.mean, groupDrawn.mean};
                for (int k = 0; k < 5; ++k) steady[k] += values[k];
                steadyMax = std::max(steadyMax, trips.max);
                steadyBodyMax = std::max(steadyBodyMax, groupTrips.max);
                ++steadyFrames;
            }
        }
    }
    state.counters["fragments"] = steady[0] / steadyFrames;
    state.counters["trips"] = steady[1] / steadyFrames;
    state.counters["trips_max"] = steadyMax;
    state.counters["body_trips"] = steady[2] / steadyFrames;
    state.counters["body_trips_max"] = steadyBodyMax;
    state.counters["any_body"] = steady[3] / steadyFrames;
    state.counters["any_drawn"] = steady[4] / steadyFrames;
    counts.Release();
    tracing.FreeGLResources();
    quad.Release();
    fx.DeInitGL();
    output.Release();
    input.Release();
}

BENCHMARK(BM_DebrisPieceTrips)->ArgName("row")->Arg(debris::kSparks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The shipped draw repeats a few times to steady its figure; the reference is too slow for that.
// Arguments: width, height, material row.
BENCHMARK_CAPTURE(BM_DebrisDraw, tile_masks, DrawKind::TileMasks)
    ->ArgNames({"w", "h", "row"})
    ->Args({1280, 720, debris::kSparks})->Args({1920, 1080, debris::kSparks})->Args({1280, 720, debris::kFragment})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK_CAPTURE(BM_DebrisDraw, reference, DrawKind::Reference)
    ->ArgNames({"w", "h", "row"})
    ->Args({1280, 720, debris::kSparks})->Args({1920, 1080, debris::kSparks})->Args({1280, 720, debris::kFragment})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
