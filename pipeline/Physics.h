// The physics field (body velocity and inertial spring displacement) in two stages, and the
// inertia prefilter that low-passes the displacement once per frame for big outputs.
#pragma once

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/FieldTargets.h"

namespace pipeline {

class PhysicsPasses {
public:
    bool BuildPhysics();
    bool BuildInertia();
    void Release();

    // Reads the smoothed mask field of this frame; dt is this frame's step.
    void Run(const ffglex::FFGLScreenQuad& quad, FieldTargets& fields, float dt, float inertia);
    // Into the inertia field, from the physics field just written. aspYX = vpH / vpW.
    void RunInertiaPrefilter(const ffglex::FFGLScreenQuad& quad, FieldTargets& fields, float aspYX);

private:
    ffglex::FFGLShader physics_;
    ffglex::FFGLShader inertia_;
};

}  // namespace pipeline
