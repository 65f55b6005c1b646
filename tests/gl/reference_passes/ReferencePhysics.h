// Test-only reference for the physics pass: the program and driver the plugin used before it
// formed the flow derivatives once per texel. Two draws of the whole computation, stage 0 into
// the spring field, stage 1 into the physics field, from explicitly given inputs so that a test
// or benchmark can feed it exactly what the plugin's pass reads.
#pragma once

#include <GL/glew.h>

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/RenderTarget.h"

namespace vrk::test {

struct ReferencePhysicsInputs {
    GLuint mask = 0;    // the smoothed mask field of this frame
    GLuint phys = 0;    // the previous physics field
    GLuint spring = 0;  // the previous spring field
    float dt = 1.0f / 60.0f;
    float warm = 1.0f;
    float inertia = 1.0f;
};

class ReferencePhysics {
public:
    bool Build();
    void Release();
    // Both outputs at their own size (the field's); the inputs must not be the outputs.
    void Run(const ffglex::FFGLScreenQuad& quad, const ReferencePhysicsInputs& in,
             const pipeline::RenderTarget& springOut, const pipeline::RenderTarget& physOut);

private:
    ffglex::FFGLShader program_;
};

}  // namespace vrk::test
