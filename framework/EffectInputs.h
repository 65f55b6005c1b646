// The framework's inputs to an effect program (main, relief, pre, state), bound from what the
// frame's passes left in its context.
#pragma once

#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/FrameContext.h"

// Points an effect program's framework samplers at their units (pipeline/TextureUnits.h) and
// its pre row block at its binding point. Both are the program's own state, so this is done
// once, when a pass first draws with a program.
class SamplerPointing {
public:
    // The program must be current.
    void Point(ffglex::FFGLShader& program);
    void Forget() { pointed_ = 0; }

private:
    GLuint pointed_ = 0;  // the program it was last done for
};

// What every effect program reads: the working input and its maxUV, the field texel, the bar
// clock, and the mask, physics and (with motion analysis) motion fields.
void BindFrameInputs(ffglex::FFGLShader& program, const pipeline::FrameContext& frame);
// The pre table and its texel, when the pre pass has one.
void BindPreTable(ffglex::FFGLShader& program, const pipeline::FrameContext& frame);
// The state pass's latest memory, its texel and step, when it has one.
void BindState(ffglex::FFGLShader& program, const pipeline::FrameContext& frame);
// The echoes of the history capture, their ages and count, when there are any.
void BindHistory(ffglex::FFGLShader& program, const pipeline::FrameContext& frame);
// The reveal field, when there is one.
void BindReveal(const pipeline::FrameContext& frame);
// Empties every unit an effect program reads and makes unit 0 active again.
void UnbindEffectInputs();
