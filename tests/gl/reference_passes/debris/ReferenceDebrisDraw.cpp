#include "tests/gl/reference_passes/debris/ReferenceDebrisDraw.h"

#include "glsl/debris_draw_reference.h"
#include "pipeline/PassSupport.h"

namespace vrk::test {

bool ReferenceDebrisDraw::Build() { return pipeline::BuildQuadProgram(program_, vrk::glsl::debris_draw_reference); }

void ReferenceDebrisDraw::Release() { program_.FreeGLResources(); }

void ReferenceDebrisDraw::Draw(const ffglex::FFGLScreenQuad& quad, const DebrisLayer& layer,
                               const debris::DebrisInputs& in) {
    const pipeline::RenderTarget* fx = layer.Target();
    if (!fx || !program_.IsReady()) return;
    const float aspect = fx->GetHeight() < 1 ? 1.7778f : float(fx->GetWidth()) / float(fx->GetHeight());
    const debris::Material& mat = debris::MaterialAt(in.row);
    const int set = layer.CurrentSet();
    glViewport(in.viewport[0], in.viewport[1], in.viewport[2], in.viewport[3]);
    {
        ffglex::ScopedShaderBinding program(program_.GetGLID());
        const char* samplers[] = {"fxTex", "atlasTex", "s0Tex", "s1Tex", "s2Tex", "s3Tex"};
        const GLuint textures[] = {fx->GetTextureID(), layer.StateTexture(set, debris::kStateTextures),
                                   layer.StateTexture(set, 0), layer.StateTexture(set, 1),
                                   layer.StateTexture(set, 2), layer.StateTexture(set, 3)};
        for (GLuint unit = 0; unit < 6; ++unit) {
            program_.Set(samplers[unit], int(unit));
            pipeline::BindUnit(unit, textures[unit]);
        }
        program_.Set("aspect", aspect);
        program_.Set("ptime", layer.Clock());
        program_.Set("lastDt", in.dt);
        program_.Set("mLife", mat.mLife);
        program_.Set("mStretch", mat.mStretch);
        program_.Set("mExpand", mat.mExpand);
        program_.Set("mTwinkle", mat.mTwinkle);
        program_.Set("mAdditive", mat.mAdditive);
        program_.Set("mQuant", mat.mQuant);
        program_.Set("mFlutA", mat.mFlutA);
        program_.Set("mFlutW", mat.mFlutW);
        program_.Set("mShape", int(mat.mShape));
        quad.Draw();
    }
    pipeline::UnbindUnits({0, 1, 2, 3, 4, 5});
}

}  // namespace vrk::test
