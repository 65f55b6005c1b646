// The motion field pass: luma change of the working input against the previous frame, with a
// fading trail, at field size.
#pragma once

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/FieldTargets.h"
#include "pipeline/PassSupport.h"

namespace pipeline {

struct MotionInputs {
    GLuint input = 0;
    float maxU = 1.0f, maxV = 1.0f;
    float sens = 0.5f;
    float decay = 0.9f;  // share of the trail kept this frame
};

class MotionFieldPass {
public:
    bool Build(BuildMode mode = BuildMode::Now);
    bool ProgramSettled() { return Settled(program_); }
    void Release();
    void Run(const ffglex::FFGLScreenQuad& quad, FieldTargets& fields, const MotionInputs& in);

private:
    ffglex::FFGLShader program_;
};

}  // namespace pipeline
