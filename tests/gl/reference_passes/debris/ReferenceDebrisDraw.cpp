/*
 * Compiles the debris reference shader twice: once as given, and once with PIXEL_CENTRE_UV defined
 * right after its version line. Draw selects one of the two by ReferenceUv. Draw reads everything
 * from the layer: its effect target, its atlas, the four state textures of its current set and its
 * clock. It also reads the material of the inputs' row. It then draws one quad into the inputs'
 * viewport and leaves units 0 to 5 unbound.
 */
#include "tests/gl/reference_passes/debris/ReferenceDebrisDraw.h"

#include <string>

#include "glsl/debris_draw_reference.h"
#include "pipeline/PassSupport.h"
#include "tests/gl/ProgramBuilds.h"

namespace vrk::test {

bool ReferenceDebrisDraw::Build() {
    const std::string text = vrk::glsl::debris_draw_reference;
    const size_t body = text.find('\n') + 1;  // past the #version line
    const std::string pixelCentre = text.substr(0, body) + "#define PIXEL_CENTRE_UV\n#line 2\n" + text.substr(body);
    // Because of &&, the pixel-centre variant is not built when the plain variant fails, and Build
    // returns false.
    return BuildQuadProgramNow(programs_[int(ReferenceUv::Quad)], text.c_str()) &&
           BuildQuadProgramNow(programs_[int(ReferenceUv::PixelCentre)], pixelCentre.c_str());
}

void ReferenceDebrisDraw::Release() {
    for (ffglex::FFGLShader& program : programs_) program.FreeGLResources();
}

void ReferenceDebrisDraw::Draw(const ffglex::FFGLScreenQuad& quad, const DebrisLayer& layer, const debris::DebrisInputs& in,
                               ReferenceUv uv) {
    const pipeline::RenderTarget* fx = layer.Target();
    ffglex::FFGLShader& shader = programs_[int(uv)];
    if (!fx || !shader.IsReady()) return;
    // When the target has zero height, aspect falls back to 1.7778 and no division by zero
    // happens. A 1920x1080 target gives 1920/1080 = 1.7778 as well.
    const float aspect = fx->GetHeight() < 1 ? 1.7778f : float(fx->GetWidth()) / float(fx->GetHeight());
    const debris::Material& mat = debris::MaterialAt(in.row);
    // The layer keeps several state sets, and every texture below comes from the set that is
    // current now.
    const int set = layer.CurrentSet();
    glViewport(in.viewport[0], in.viewport[1], in.viewport[2], in.viewport[3]);
    {
        ffglex::ScopedShaderBinding program(shader.GetGLID());
        const char* samplers[] = {"fxTex", "atlasTex", "s0Tex", "s1Tex", "s2Tex", "s3Tex"};
        // The order must match the sampler names, since index i goes to unit i. The atlas is the
        // state texture at index kStateTextures, one past the four state textures 0 to 3, which go
        // on units 2 to 5.
        const GLuint textures[] = {fx->GetTextureID(), layer.StateTexture(set, debris::kStateTextures),
                                   layer.StateTexture(set, 0), layer.StateTexture(set, 1),
                                   layer.StateTexture(set, 2), layer.StateTexture(set, 3)};
        // Units 0 to 5 are used directly here rather than the pipeline's named units, so
        // UnbindUnits below has to list the same six.
        for (GLuint unit = 0; unit < 6; ++unit) {
            shader.Set(samplers[unit], int(unit));
            pipeline::BindUnit(unit, textures[unit]);
        }
        shader.Set("aspect", aspect);
        shader.Set("ptime", layer.Clock());
        shader.Set("lastDt", in.dt);
        shader.Set("mLife", mat.mLife);
        shader.Set("mStretch", mat.mStretch);
        shader.Set("mExpand", mat.mExpand);
        shader.Set("mTwinkle", mat.mTwinkle);
        shader.Set("mAdditive", mat.mAdditive);
        shader.Set("mQuant", mat.mQuant);
        shader.Set("mFlutA", mat.mFlutA);
        shader.Set("mFlutW", mat.mFlutW);
        shader.Set("mShape", int(mat.mShape));
        // The shader gets the same rectangle that glViewport received above, as floats.
        shader.Set("viewportRect", float(in.viewport[0]), float(in.viewport[1]), float(in.viewport[2]), float(in.viewport[3]));
        quad.Draw();
    }
    pipeline::UnbindUnits({0, 1, 2, 3, 4, 5});
}

}  // namespace vrk::test
