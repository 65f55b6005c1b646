// The mask field of one frame: the mask pass from the working input, the horizontal and the
// vertical blur, and the temporal smoothing into the smoothed pair, whose latest target is
// the frame's mask field.
#pragma once

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/Pass.h"

namespace pipeline {

struct MaskInputs {
    GLuint input = 0;  // the working input
    float maxU = 1.0f, maxV = 1.0f;
    float maskMode = 0.0f;  // 0 alpha, 1 luma key, 2 full frame
    float lumaKey = 0.12f;
    float amin = 1.0f;  // smallest share of the new field taken per frame
};

class MaskFieldPass final : public Pass {
public:
    bool QueuePrograms(const FrameSwitches& switches) override;
    bool Settled(const FrameContext& frame) override;
    void Run(FrameContext& frame) override;
    void Release() override;

    // The four draws on their own.
    void Draw(const ffglex::FFGLScreenQuad& quad, FieldTargets& fields, const MaskInputs& in);

private:
    ffglex::FFGLShader mask_;
    ffglex::FFGLShader blur_;          // horizontal
    ffglex::FFGLShader blurVertical_;
    ffglex::FFGLShader smooth_;
};

}  // namespace pipeline
