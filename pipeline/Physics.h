// The physics field (body velocity and inertial spring displacement): the flow signal's
// derivatives per texel, then one draw that writes the spring and physics fields together;
// and the inertia prefilter that low-passes the displacement once per frame for big outputs.
#pragma once

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/PassSupport.h"

namespace pipeline {

class PhysicsPasses {
public:
    bool BuildPhysics(BuildMode mode = BuildMode::Now);  // the derivative and the physics programs
    bool BuildInertia(BuildMode mode = BuildMode::Now);
    bool PhysicsSettled();
    bool InertiaSettled() { return Settled(inertia_); }
    void Release();

    // Reads the smoothed mask field of this frame; dt is this frame's step.
    void Run(const ffglex::FFGLScreenQuad& quad, FieldTargets& fields, float dt, float inertia);
    // Into the inertia field, from the physics field just written. aspYX = vpH / vpW.
    void RunInertiaPrefilter(const ffglex::FFGLScreenQuad& quad, FieldTargets& fields, float aspYX);

private:
    ffglex::FFGLShader derivatives_;
    ffglex::FFGLShader physics_;
    ffglex::FFGLShader inertia_;
};

}  // namespace pipeline
