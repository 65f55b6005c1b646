// The physics field (body velocity and inertial spring displacement): the flow signal's
// derivatives per texel, then one draw that writes the spring and physics fields together.
#pragma once

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/Pass.h"

namespace pipeline {

class PhysicsPass final : public Pass {
public:
    bool QueuePrograms(const FrameSwitches& switches) override;
    bool Settled(const FrameContext& frame) override;
    void Run(FrameContext& frame) override;
    void Release() override;

    // Reads the smoothed mask field of this frame; dt is this frame's step.
    void Draw(const ffglex::FFGLScreenQuad& quad, FieldTargets& fields, float dt, float inertia);

private:
    ffglex::FFGLShader derivatives_;
    ffglex::FFGLShader physics_;
};

}  // namespace pipeline
