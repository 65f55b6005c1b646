/*
 * Compiles the assembled prelude-plus-test fragment against the effect vertex shader. It sets
 * uniforms straight on the program, uploads float textures to texture units of their own, and
 * draws once into a width x 1 RGBA32F framebuffer, returning each pixel as a Vec4. Textures live
 * in a map keyed by sampler name until the evaluator is destroyed. A failed compile is only
 * reported when Run is called. CaseMain writes a main that picks its expression by pixel column.
 */
#include "tests/gl/GlslEval.h"

#include <gtest/gtest.h>

#include "ffgl/ffglex/FFGLFBO.h"
#include "ffgl/ffglex/FFGLScopedBindings.h"
#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "glsl/effect_vertex.h"

namespace vrk::test {

// For {"a", "b"} this emits "if( i == 0 ) r = vec4( a );" then "else if( i == 1 ) r = vec4( b );",
// so columns past the last case keep vec4( 0.0 ).
std::string CaseMain(const std::vector<std::string>& vec4Expressions) {
    std::string text = "void main()\n{\n\tint i = int( gl_FragCoord.x );\n\tvec4 r = vec4( 0.0 );\n";
    for (size_t k = 0; k < vec4Expressions.size(); ++k) {
        text.append(k ? "\telse if( i == " : "\tif( i == ");
        text.append(std::to_string(k)).append(" ) r = vec4( ").append(vec4Expressions[k]).append(" );\n");
    }
    text.append("\tfragColor = r;\n}\n");
    return text;
}

GlslEval::GlslEval(const std::string& testCode)
    : source_(AssemblePreludeFragment(testCode)), shader_(std::make_unique<ffglex::FFGLShader>()) {
    // maxUV is set to 1,1 only when compilation succeeded, because an unbuilt program has no
    // uniforms.
    if (shader_->Compile(vrk::glsl::effect_vertex, source_)) Set("maxUV", 1.0f, 1.0f);
}

GlslEval::~GlslEval() {
    for (auto& [name, texture] : textures_) glDeleteTextures(1, &texture.id);
    shader_->FreeGLResources();
}

bool GlslEval::Ready() const { return shader_->IsReady(); }

GLint GlslEval::Location(const std::string& name) {
    // Every Set goes through here, so a test that sets resolution itself stops Run from overriding
    // it.
    if (name == "resolution") resolutionSet_ = true;
    return shader_->FindUniform(name);
}

// Program uniforms (core since 4.1) need no program binding.
void GlslEval::Set(const std::string& name, float v) {
    // A negative location means the program has no such active uniform, and the value is dropped.
    if (GLint l = Location(name); l >= 0) glProgramUniform1f(shader_->GetGLID(), l, v);
}
void GlslEval::Set(const std::string& name, int v) {
    if (GLint l = Location(name); l >= 0) glProgramUniform1i(shader_->GetGLID(), l, v);
}
void GlslEval::Set(const std::string& name, float x, float y) {
    if (GLint l = Location(name); l >= 0) glProgramUniform2f(shader_->GetGLID(), l, x, y);
}
void GlslEval::Set(const std::string& name, float x, float y, float z, float w) {
    if (GLint l = Location(name); l >= 0) glProgramUniform4f(shader_->GetGLID(), l, x, y, z, w);
}

void GlslEval::BindTexture(const std::string& sampler, int width, int height, const std::vector<float>& rgba,
                           GLenum filter) {
    // Needs four floats per texel; a 2x3 texture takes exactly 24.
    if (rgba.size() != size_t(width) * size_t(height) * 4u) {
        ADD_FAILURE() << sampler << ": " << rgba.size() << " floats for " << width << "x" << height << " texels";
        return;
    }
    Texture& texture = textures_[sampler];
    if (!texture.id) {
        glGenTextures(1, &texture.id);
        // Read after insertion: the first sampler gets unit 1 and the second unit 2. Rebinding a
        // sampler keeps its id and its unit.
        texture.unit = int(textures_.size());  // 1, 2, ...: unit 0 stays empty
    }
    {
        ffglex::Scoped2DTextureBinding bind(texture.id);
        // RGBA float rows are always a multiple of 4 bytes, so this alignment never pads a row.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, rgba.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // The sampler uniform holds the unit index, not the texture id.
    Set(sampler, texture.unit);
}

std::vector<Vec4> GlslEval::Run(int width) {
    if (!Ready()) {
        ADD_FAILURE() << "the test program did not build";
        return {};
    }
    ffglex::FFGLFBO target;
    ffglex::FFGLScreenQuad quad;
    if (!target.Initialise(width, 1, GL_RGBA32F) || !quad.Initialise()) {
        ADD_FAILURE() << "no " << width << "x1 float target";
        target.Release();
        return {};
    }
    // When defaulted, resolution is (width, 1). The flag is cleared again because this Set also
    // raised it, so a later Run with another width updates it.
    if (!resolutionSet_) {
        Set("resolution", float(width), 1.0f);
        resolutionSet_ = false;
    }
    // Blending is switched off so the target receives the shader's value unmixed; its earlier
    // state is put back after the draw.
    const GLboolean blend = glIsEnabled(GL_BLEND);
    glDisable(GL_BLEND);
    std::vector<float> pixels(size_t(width) * 4u);
    {
        ffglex::ScopedFBOBinding bindTarget(target.GetGLID());
        ffglex::ScopedViewport viewport(0, 0, width, 1);
        ffglex::ScopedShaderBinding program(shader_->GetGLID());
        // Binds each texture to its unit only for this draw, then unbinds them all and leaves unit
        // 0 active.
        for (const auto& [name, texture] : textures_) {
            glActiveTexture(GL_TEXTURE0 + GLenum(texture.unit));
            glBindTexture(GL_TEXTURE_2D, texture.id);
        }
        quad.Draw();
        for (const auto& [name, texture] : textures_) {
            glActiveTexture(GL_TEXTURE0 + GLenum(texture.unit));
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE0);
        // Reads back while the float target is still bound by the scope above.
        glReadPixels(0, 0, width, 1, GL_RGBA, GL_FLOAT, pixels.data());
    }
    if (blend) glEnable(GL_BLEND);
    quad.Release();
    target.Release();
    std::vector<Vec4> out(static_cast<size_t>(width));
    // The pixels are interleaved RGBA, so pixel i starts at float i * 4.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2], pixels[i * 4 + 3]};
    return out;
}

}  // namespace vrk::test
