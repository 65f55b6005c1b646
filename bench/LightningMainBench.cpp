// The lightning's main pass alone, as shipped (per-frame constants and per-tile piece lists
// from the pre table, and the program variant a frame at those settings draws with) against
// the former pass (tests/gl/reference_passes, every part compiled in), on the same inputs: a
// frame of the built-in clip, one pre pass drawn beforehand, at 1280 x 720 and 1920 x 1080,
// with default parameters and with the heaviest realistic setting. Compare the pairs of one run as a ratio. Each iteration ends with glFinish,
// after a first draw that lets the renderer compile its variant. On a loaded machine run it
// with LP_NUM_THREADS=0: llvmpipe then shades on the calling thread, and the CPU column is the
// pass's own work.
#include <benchmark/benchmark.h>

#include "bench/BenchContext.h"

#include <GL/glew.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "effects/lightning/VELT_Lightning.h"
#include "ffgl/ffglex/FFGLFBO.h"
#include "ffgl/ffglex/FFGLScopedBindings.h"
#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "glsl/effect_vertex.h"
#include "headless/SyntheticClip.h"
#include "tests/plugins/ReferenceLightningEffect.h"

namespace {

using vrk::bench::Context;

enum class Setting { Defaults, Heaviest };

// Bolts 6 at full length and glow, with both reliefs: the most pixels within reach of a piece.
void Apply(FXBase& fx, Setting setting) {
    if (setting != Setting::Heaviest) return;
    const std::pair<const char*, float> values[] = {
        {"Bolts", 6.0f}, {"Length", 1.2f}, {"Glow", 1.0f}, {"Studio_3D", 1.0f}, {"Volume_3D", 1.0f}};
    for (const auto& [name, value] : values) fx.FindParam(name)->SetValue(value);
}

GLuint MakeTexture(GLenum format, int w, int h, const void* rgba8 = nullptr) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    if (rgba8) {
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba8);
    } else {
        std::vector<float> data(size_t(w) * h * 4, 0.25f);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), w, h, 0, GL_RGBA, GL_FLOAT, data.data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

// The uniforms the frame gives both the pre and the main program, the textures on units 0-3.
void SetFrameInputs(ffglex::FFGLShader& program, const FXBase& fx, int w, int h, const GLuint (&units)[4]) {
    static const char* const kNames[] = {"inputTexture", "maskField", "physField", "preTex"};
    ffglqs::UploadParamUniforms(program, fx.GetParams());
    program.Set("time", 12.3f);
    program.Set("resolution", float(w), float(h));
    program.Set("maxUV", 1.0f, 1.0f);
    program.Set("fieldTexel", 1.0f / 480.0f, 1.0f / 270.0f);
    for (GLuint u = 0; u < 4; ++u) {
        glActiveTexture(GL_TEXTURE0 + u);
        glBindTexture(GL_TEXTURE_2D, units[u]);
        program.Set(kNames[u], int(u));
    }
}

void BM_LightningMain(benchmark::State& state, bool reference, Setting setting) {
    if (!Context()) return state.SkipWithError("no GL context");
    const int w = int(state.range(0)), h = int(state.range(1));
    std::unique_ptr<BlobFX> made;
    if (reference)
        made = std::make_unique<ReferenceLightningEffect>();
    else
        made = std::make_unique<VELT_Lightning>();
    BlobFX& fx = *made;
    Apply(fx, setting);
    ffglex::FFGLShader main, pre;
    // The shipped effect's variant for these settings at this size (the inertia's taps).
    const std::string& mainCode = reference ? fx.GetFragmentCode() : fx.Variants().Source(fx.VariantKey(false));
    if (!main.Compile(vrk::glsl::effect_vertex, fx.BuildFragmentSource(mainCode)) ||
        !pre.Compile(vrk::glsl::effect_vertex, fx.BuildFragmentSource(fx.PreSource())))
        return state.SkipWithError("a program did not build");
    ffglex::FFGLFBO target, table;
    ffglex::FFGLScreenQuad quad;
    const int tableW = fx.Pre().fixedWidth, tableH = fx.Pre().fixedHeight;
    if (!target.Initialise(w, h, GL_RGBA8) || !table.Initialise(tableW, tableH, GL_RGBA32F) || !quad.Initialise())
        return state.SkipWithError("no target");
    const std::vector<uint8_t> picture = vrk::headless::SyntheticClip(uint32_t(w), uint32_t(h), 30.0).Frame(30);
    const GLuint input = MakeTexture(GL_RGBA8, w, h, picture.data()), field = MakeTexture(GL_RGBA16F, 480, 270);
    {
        ffglex::ScopedFBOBinding bind(table.GetGLID());
        ffglex::ScopedViewport viewport(0, 0, tableW, tableH);
        ffglex::ScopedShaderBinding use(pre.GetGLID());
        SetFrameInputs(pre, fx, w, h, {input, field, field, 0});
        quad.Draw();
    }
    {
        ffglex::ScopedFBOBinding bind(target.GetGLID());
        ffglex::ScopedViewport viewport(0, 0, w, h);
        ffglex::ScopedShaderBinding use(main.GetGLID());
        SetFrameInputs(main, fx, w, h, {input, field, field, table.GetTextureID()});
        quad.Draw();
        glFinish();
        for (auto _ : state) {
            quad.Draw();
            glFinish();
        }
        for (GLuint u = 0; u < 4; ++u) {
            glActiveTexture(GL_TEXTURE0 + u);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE0);
    }
    const GLuint textures[] = {input, field};
    glDeleteTextures(2, textures);
    quad.Release();
    target.Release();
    table.Release();
    main.FreeGLResources();
    pre.FreeGLResources();
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
}

BENCHMARK_CAPTURE(BM_LightningMain, shipped_defaults, false, Setting::Defaults)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LightningMain, reference_defaults, true, Setting::Defaults)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LightningMain, shipped_heaviest, false, Setting::Heaviest)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LightningMain, reference_heaviest, true, Setting::Heaviest)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
