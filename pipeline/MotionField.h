// The motion field pass: luma change of the working input against the previous frame, with a
// fading trail, at field size. Runs only with motion analysis.
#pragma once

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/Pass.h"

namespace pipeline {

struct MotionInputs {
    GLuint input = 0;
    float maxU = 1.0f, maxV = 1.0f;
    float sens = 0.5f;
    float decay = 0.9f;  // share of the trail kept this frame
};

class MotionFieldPass final : public Pass {
public:
    bool QueuePrograms(const FrameSwitches& switches) override;
    bool Settled(const FrameContext& frame) override;
    void Run(FrameContext& frame) override;
    void Release() override;

    void Draw(const ffglex::FFGLScreenQuad& quad, FieldTargets& fields, const MotionInputs& in);

private:
    ffglex::FFGLShader program_;
};

}  // namespace pipeline
