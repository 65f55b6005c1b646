// Test-only references for the field passes as the plugin drew them before its per-direction
// blur programs, its reordered physics program and its texel reads in the reveal field: the same draws from explicitly given
// inputs, so that a test or benchmark can feed them exactly what the plugin's passes read and
// compare the fields bit for bit.
#pragma once

#include <GL/glew.h>

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/DualTarget.h"
#include "pipeline/RenderTarget.h"

namespace vrk::test {

// The mask pass and both blur directions with the one blur program of both directions.
class ReferenceMaskBlurs {
public:
    bool Build();
    void Release();
    // Mask of `input` into `mask`, horizontal blur into `scratch`, vertical back into `mask`;
    // all three field-size targets of the caller.
    void Run(const ffglex::FFGLScreenQuad& quad, GLuint input, float maxU, float maxV, float maskMode, float lumaKey,
             const pipeline::RenderTarget& mask, const pipeline::RenderTarget& scratch);
    // Both blurs only, from what `mask` holds.
    void Blur(const ffglex::FFGLScreenQuad& quad, const pipeline::RenderTarget& mask,
              const pipeline::RenderTarget& scratch);

private:
    ffglex::FFGLShader mask_;
    ffglex::FFGLShader blur_;
};

struct ReferencePhysicsOneDrawInputs {
    GLuint mask = 0;    // the smoothed mask field of this frame
    GLuint phys = 0;    // the previous physics field
    GLuint spring = 0;  // the previous spring field
    GLuint derivs = 0;  // this frame's flow derivatives, with their one-texel ring
    float dt = 1.0f / 60.0f;
    float warm = 1.0f;
    float inertia = 1.0f;
};

// The one-draw physics program with the window before the neighbourhood.
class ReferencePhysicsOneDraw {
public:
    bool Build();
    void Release();
    // Spring field on attachment 0 and physics field on attachment 1 of `out`.
    void Run(const ffglex::FFGLScreenQuad& quad, const ReferencePhysicsOneDrawInputs& in, const pipeline::DualTarget& out);

private:
    ffglex::FFGLShader program_;
};

struct ReferenceRevealInputs {
    GLuint current = 0;   // the stabilised input of this frame
    GLuint previous = 0;  // the stabilised input of the previous run
    GLuint history = 0;   // the reveal field of the previous run
    float thr = 0.074f;
    float decay = 0.92f;
    float warm = 1.0f;
};

// The reveal program with every point a bilinear read at its texel centre.
class ReferenceReveal {
public:
    bool Build();
    void Release();
    // Into `out`, whose size is the inputs' (the stabilised size).
    void Run(const ffglex::FFGLScreenQuad& quad, const ReferenceRevealInputs& in, const pipeline::RenderTarget& out);

private:
    ffglex::FFGLShader program_;
};

}  // namespace vrk::test
