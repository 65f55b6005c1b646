// Runs GLSL test code on the GPU inside a program assembled the way the framework assembles
// an effect's programs: SDK fragment header, effect inputs, the framework parameter
// uniforms, the safe-math library, then the prelude and the test code through the safe-math
// rewrite. The test code supplies main(); it renders into an N x 1 float target, so a main
// usually picks its case with int( gl_FragCoord.x ).
#pragma once

#include <GL/glew.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/SafeMathRewrite.h"
#include "glsl/effect_fragment_inputs.h"
#include "glsl/fx_prelude.h"
#include "glsl/fx_safe_math.h"
#include "glsl/plugin_fragment_header.h"

namespace ffglex {
class FFGLShader;
}

namespace vrk::test {

// The framework parameters the prelude reads, as the parameter model declares them.
inline constexpr char kPreludeParameterUniforms[] =
    "uniform float Scope;\nuniform float Mask_Source;\nuniform float Luma_Key;\nuniform float Inertia;\n";

// The complete fragment text for prelude + test code. Needs no GL context.
inline std::string AssemblePreludeFragment(const std::string& testCode) {
    return std::string(vrk::glsl::plugin_fragment_header) + vrk::glsl::effect_fragment_inputs +
           kPreludeParameterUniforms + vrk::glsl::fx_safe_math +
           SafeMathRewrite(std::string(vrk::glsl::fx_prelude) + "\n" + testCode);
}

// A main that writes case i's vec4 expression at pixel x = i (everything else black).
std::string CaseMain(const std::vector<std::string>& vec4Expressions);

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    float operator[](int i) const { return (&x)[i]; }
};

class GlslEval {
public:
    // Compiles; check Ready(). Needs the current test context.
    explicit GlslEval(const std::string& testCode);
    ~GlslEval();
    GlslEval(const GlslEval&) = delete;
    GlslEval& operator=(const GlslEval&) = delete;

    bool Ready() const;
    const std::string& Source() const { return source_; }

    // Uniforms; a name the program does not use is ignored, as GL does.
    void Set(const std::string& name, float v);
    void Set(const std::string& name, int v);
    void Set(const std::string& name, float x, float y);
    void Set(const std::string& name, float x, float y, float z, float w);

    // An RGBA32F texture of width x height texels (rgba row-major from the bottom row) for
    // the named sampler, clamped to edge, on a texture unit of its own (units from 1 up, so
    // samplers left unbound keep reading the empty unit 0). Replaces an earlier binding.
    void BindTexture(const std::string& sampler, int width, int height, const std::vector<float>& rgba,
                     GLenum filter = GL_NEAREST);

    // Draws the screen quad into a width x 1 RGBA32F target and reads it back. `resolution`
    // is the target size unless the test set it. Empty on failure (reported to gtest).
    std::vector<Vec4> Run(int width);

private:
    struct Texture {
        GLuint id = 0;
        int unit = 0;
    };
    std::string source_;
    std::unique_ptr<ffglex::FFGLShader> shader_;
    std::map<std::string, Texture> textures_;
    bool resolutionSet_ = false;
    GLint Location(const std::string& name);
};

}  // namespace vrk::test
