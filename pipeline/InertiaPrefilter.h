// The inertia prefilter: for outputs over 4 million pixels, the wrapper's nine-tap low-pass of
// the physics field's displacement, run once per frame into the inertia field instead of per
// output pixel. Only with the framework's inertia.
#pragma once

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/Pass.h"

namespace pipeline {

class InertiaPrefilterPass final : public Pass {
public:
    bool QueuePrograms(const FrameSwitches& switches) override;
    bool Settled(const FrameContext& frame) override;
    void Run(FrameContext& frame) override;
    void Release() override;

    // Into the inertia field, from the physics field just written. aspYX = vpH / vpW.
    void Draw(const ffglex::FFGLScreenQuad& quad, FieldTargets& fields, float aspYX);

private:
    ffglex::FFGLShader program_;
};

}  // namespace pipeline
