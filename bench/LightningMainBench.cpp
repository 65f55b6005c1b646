// The lightning's main pass alone at 1280 x 720: bolts read from the per-frame jag table, as
// shipped, against the same bolts with the five-octave noise evaluated per pixel, which is
// what the table saves. Each iteration ends with glFinish.
#include <benchmark/benchmark.h>

#include "bench/BenchContext.h"

#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/lightning/VELT_Lightning.h"
#include "ffgl/ffglex/FFGLFBO.h"
#include "ffgl/ffglex/FFGLScopedBindings.h"
#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "glsl/effect_vertex.h"
#include "headless/GLContext.h"

namespace {


using vrk::bench::Context;

// The shipped fragment text, or the variant that computes each piece's jag per pixel.
std::string MainFragment(const VELT_Lightning& fx, bool perPixelNoise) {
    std::string text = fx.BuildFragmentSource(fx.GetFragmentCode());
    if (!perPixelNoise) return text;
    const std::string lookup = "float off = Ln * mix( jagAt( x0, row ), jagAt( x0 + 1.0, row ), x - x0 );";
    const std::string direct = "float off = Ln * boltJag( tt, rowSeed( row ) );";
    const std::string rowSeed =
        "float rowSeed( int row ) { int bolt = row / 3; int piece = row - 3 * bolt;"
        " return boltSeed( bolt ) + ( piece == 0 ? 0.0 : 5.0 + float( piece - 1 ) ); }\n";
    text.replace(text.find(lookup), lookup.size(), direct);
    text.insert(text.find("float boltD("), rowSeed);
    return text;
}

GLuint MakeTexture(GLenum format, int w, int h) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    std::vector<float> data(size_t(w) * h * 4, 0.25f);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), w, h, 0, GL_RGBA, GL_FLOAT, data.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

void BM_LightningMain(benchmark::State& state, bool perPixelNoise) {
    if (!Context()) return state.SkipWithError("no GL context");
    const int w = 1280, h = 720;
    VELT_Lightning fx;
    ffglex::FFGLShader program;
    if (!program.Compile(vrk::glsl::effect_vertex, MainFragment(fx, perPixelNoise)))
        return state.SkipWithError("main program did not build");
    ffglex::FFGLFBO target;
    ffglex::FFGLScreenQuad quad;
    if (!target.Initialise(w, h, GL_RGBA8) || !quad.Initialise()) return state.SkipWithError("no target");
    const GLuint input = MakeTexture(GL_RGBA8, w, h), field = MakeTexture(GL_RGBA16F, 480, 270),
                 table = MakeTexture(GL_RGBA32F, 512, 18);
    {
        ffglex::ScopedFBOBinding bind(target.GetGLID());
        ffglex::ScopedViewport viewport(0, 0, w, h);
        ffglex::ScopedShaderBinding use(program.GetGLID());
        ffglqs::UploadParamUniforms(program, fx.GetParams());
        program.Set("time", 12.3f);
        program.Set("resolution", float(w), float(h));
        program.Set("maxUV", 1.0f, 1.0f);
        program.Set("fieldTexel", 1.0f / 480.0f, 1.0f / 270.0f);
        const std::pair<const char*, GLuint> units[] = {{"inputTexture", input}, {"maskField", field}, {"physField", field},
                                                        {"preTex", table}};
        for (GLuint u = 0; u < 4; ++u) {
            glActiveTexture(GL_TEXTURE0 + u);
            glBindTexture(GL_TEXTURE_2D, units[u].second);
            program.Set(units[u].first, int(u));
        }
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
    const GLuint textures[] = {input, field, table};
    glDeleteTextures(3, textures);
    quad.Release();
    target.Release();
    program.FreeGLResources();
}

BENCHMARK_CAPTURE(BM_LightningMain, jag_table, false)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK_CAPTURE(BM_LightningMain, noise_per_pixel, true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
