// The mask field of one frame: the mask pass from the working input, the horizontal and the
// vertical blur, and the temporal smoothing into the smoothed pair, whose latest target is
// the frame's mask field.
#pragma once

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/PassSupport.h"

namespace pipeline {

struct MaskInputs {
    GLuint input = 0;  // the working input
    float maxU = 1.0f, maxV = 1.0f;
    float maskMode = 0.0f;  // 0 alpha, 1 luma key, 2 full frame
    float lumaKey = 0.12f;
    float amin = 1.0f;  // smallest share of the new field taken per frame
};

class MaskFieldPasses {
public:
    bool BuildMask(BuildMode mode = BuildMode::Now);
    bool BuildBlur(BuildMode mode = BuildMode::Now);
    bool BuildSmoothing(BuildMode mode = BuildMode::Now);
    // All three built or failed (see Settled).
    bool ProgramsSettled();
    void Release();

    void Run(const ffglex::FFGLScreenQuad& quad, FieldTargets& fields, const MaskInputs& in);

private:
    ffglex::FFGLShader mask_;
    ffglex::FFGLShader blur_;
    ffglex::FFGLShader smooth_;
};

}  // namespace pipeline
