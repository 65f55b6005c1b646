/*
 * Mixes two input textures with a quad drawn by its own vertex and fragment shaders. Render checks
 * both inputs, passes each one's UV extent and sampler unit to the shader, binds the first input
 * to unit 0 and the second to unit 1, and then draws.
 */
#include "tests/plugins/TestMixer.h"

#include "ffgl/ffglex/FFGLScopedBindings.h"
#include "ffgl/ffglex/FFGLTextureInfo.h"
#include "glsl/mixer_fragment.h"
#include "glsl/mixer_vertex.h"

TestMixer::TestMixer() : Plugin(false) {
    SetMinInputs(2);
    SetMaxInputs(2);
    AddParam(ffglqs::ParamRange::Create("Mix", 0.5f, {0.0f, 1.0f}));
    SetFragmentShader(vrk::glsl::mixer_fragment);
}

std::string TestMixer::VertexShaderCode() const { return vrk::glsl::mixer_vertex; }

FFUInt32 TestMixer::Render(ProcessOpenGLStruct* frame) {
    // A frame without two live inputs fails here, before any uniform or binding is touched.
    if (frame->numInputTextures < 2 || frame->inputTextures == nullptr || frame->inputTextures[0] == nullptr ||
        frame->inputTextures[1] == nullptr)
        return FF_FAIL;
    const FFGLTextureStruct& dest = *frame->inputTextures[0];
    const FFGLTextureStruct& src = *frame->inputTextures[1];
    // Each texture gets its own UV extent because the host texture may be larger than the image it
    // holds.
    const ffglex::MaxUV destUV = ffglex::GetMaxUV(dest), srcUV = ffglex::GetMaxUV(src);
    shader.Set("maxUVDest", destUV.x, destUV.y);
    shader.Set("maxUVSrc", srcUV.x, srcUV.y);
    shader.Set("textureDest", 0);
    shader.Set("textureSrc", 1);
    // The scoped objects undo the unit and texture bindings when Render returns, after the draw.
    ffglex::ScopedSamplerActivation unit0(0);
    ffglex::Scoped2DTextureBinding bindDest(dest.Handle);
    ffglex::ScopedSamplerActivation unit1(1);
    ffglex::Scoped2DTextureBinding bindSrc(src.Handle);
    quad.Draw();
    return FF_SUCCESS;
}
