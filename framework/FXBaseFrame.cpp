// The frame: the effect's main pass over the input, with every framework sampler bound.
// Analysis fields that are not produced yet read as transparent black.
#include <cmath>

#include "ffgl/ffglex/FFGLScopedBindings.h"
#include "ffgl/ffglex/FFGLTextureInfo.h"
#include "framework/FXBase.h"

namespace {

// Texture units of the framework's samplers in the main program.
enum Unit : GLuint {
    kInputUnit = 0,
    kMaskUnit = 1,
    kMotionUnit = 3,
    kPreUnit = 4,
    kPhysUnit = 5,
    kRevealUnit = 6,
    kStateUnit = 8,
    kEchoUnit0 = 9,
    kInertiaUnit = 15,
};
constexpr GLuint kFieldUnits[] = {kMaskUnit, kMotionUnit, kPreUnit, kPhysUnit, kRevealUnit, kStateUnit,
                                  kEchoUnit0, kEchoUnit0 + 1, kEchoUnit0 + 2, kEchoUnit0 + 3, kInertiaUnit};
constexpr const char* kEchoNames[] = {"echoTex0", "echoTex1", "echoTex2", "echoTex3"};

void BindUnit(GLuint unit, GLuint texture) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

}  // namespace

void FXBase::UploadFrameUniforms(ffglex::FFGLShader& program) {
    UploadDefaultUniforms(program);
    ffglqs::UploadParamUniforms(program, GetParams());
}

FFUInt32 FXBase::RenderFrame(ProcessOpenGLStruct* frame) {
    if (!frame || frame->numInputTextures == 0 || !frame->inputTextures || !frame->inputTextures[0]) return FF_FAIL;
    const FFGLTextureStruct& input = *frame->inputTextures[0];
    if (!neutral_.Initialise()) return FF_FAIL;

    // The bar clock counts a bar whenever the host's phase falls back by more than half.
    const float phase = GetBarPhase();
    if (lastBarPhase_ - 0.5f > phase) barCount_ += 1.0f;
    lastBarPhase_ = phase;

    const float w0 = std::max(1.0f, float(GetViewport().width));
    const float h0 = std::max(1.0f, float(GetViewport().height));
    const float fieldH = std::max(16.0f, std::round(480.0f * h0 / w0));
    const ffglex::MaxUV maxUV = ffglex::GetMaxUV(input);

    shader.Set("inputTexture", int(kInputUnit));
    shader.Set("maxUV", maxUV.x, maxUV.y);
    shader.Set("fieldTexel", 1.0f / 480.0f, 1.0f / fieldH);
    shader.Set("beatClock", barCount_ + phase);
    shader.Set("maskField", int(kMaskUnit));
    shader.Set("physField", int(kPhysUnit));
    if (MotionAnalysis()) shader.Set("motionField", int(kMotionUnit));
    if (pre_.on) {
        shader.Set("preTex", int(kPreUnit));
        shader.Set("preTexel", 1.0f, 1.0f);
    }
    if (state_.on) {
        shader.Set("stateTex", int(kStateUnit));
        shader.Set("stateTexel", 1.0f, 1.0f);
        shader.Set("stateDt", 1.0f / 60.0f);
    }
    if (history_.count > 0) {
        for (GLuint i = 0; i < 4; ++i) shader.Set(kEchoNames[i], int(kEchoUnit0 + i));
        shader.Set("echoAge", 0.0f, 0.0f, 0.0f, 0.0f);
        shader.Set("echoCount", 0);
    }
    if (GenericInertia()) {
        shader.Set("inertiaField", int(kInertiaUnit));
        shader.Set("fxInertiaPre", 0.0f);
    }
    if (FrameworkMotionParams()) shader.Set("revealField", int(kRevealUnit));

    BindUnit(kInputUnit, input.Handle);
    for (GLuint unit : kFieldUnits) BindUnit(unit, neutral_.Zero());
    glActiveTexture(GL_TEXTURE0);

    if (BrandFlag()) OnBrandBegin(shader.GetGLID());
    OnMainUniforms();
    quad.Draw();
    OnMainDrawn();
    if (BrandFlag()) OnBrandEnd();

    for (GLuint unit : kFieldUnits) BindUnit(unit, 0);
    BindUnit(kInputUnit, 0);
    glActiveTexture(GL_TEXTURE0);
    return FF_SUCCESS;
}
