/*
 * Binds the framework's textures and their uniforms on a current effect program; each Bind
 * function reads one part of the frame context and skips when that part is absent. SamplerPointing
 * sets the sampler-to-unit uniforms once per program, while textures are bound at every draw.
 * UnbindEffectInputs empties the units afterwards.
 */
#include "framework/EffectInputs.h"

#include "pipeline/PassSupport.h"
#include "pipeline/PreRowBlock.h"
#include "pipeline/TextureUnits.h"

using namespace pipeline;

void SamplerPointing::Point(ffglex::FFGLShader& program) {
    // Only the GL name is compared, so when a program is deleted and its name is reused, Forget
    // must be called first or the new program keeps unpointed samplers.
    if (pointed_ == program.GetGLID()) return;
    pointed_ = program.GetGLID();
    for (const EffectSampler& s : kEffectSamplers) program.Set(s.name, int(s.unit));
    PreRowBlock::PointProgram(program.GetGLID());
}

void BindFrameInputs(ffglex::FFGLShader& program, const FrameContext& frame) {
    const FieldTargets& fields = *frame.fields;
    program.Set("maxUV", frame.input.maxU, frame.input.maxV);
    // Reciprocal sizes: a 256 by 128 field gives a texel of (1/256, 1/128).
    program.Set("fieldTexel", 1.0f / float(fields.Width()), 1.0f / float(fields.Height()));
    program.Set("beatClock", frame.beatClock);
    BindUnit(kUnitInput, frame.working);
    BindUnit(kUnitMask, fields.smooth.Latest().GetTextureID());
    BindUnit(kUnitPhys, fields.phys.Latest().GetTextureID());
    if (frame.switches.motionAnalysis) BindUnit(kUnitMotion, fields.motion.Latest().GetTextureID());
}

void BindPreTable(ffglex::FFGLShader& program, const FrameContext& frame) {
    const PassOutputs& out = frame.outputs;
    if (!out.preTable) return;
    program.Set("preTexel", 1.0f / float(out.preSize.width), 1.0f / float(out.preSize.height));
    BindUnit(kUnitPre, out.preTable);
}

void BindState(ffglex::FFGLShader& program, const FrameContext& frame) {
    const PassOutputs& out = frame.outputs;
    if (!out.state) return;
    program.Set("stateTexel", 1.0f / float(out.stateSize.width), 1.0f / float(out.stateSize.height));
    program.Set("stateDt", out.stateDt);
    BindUnit(kUnitState, out.state);
}

void BindHistory(ffglex::FFGLShader& program, const FrameContext& frame) {
    const PassOutputs& out = frame.outputs;
    if (out.historyCount == 0) return;
    // All four echo units are bound even when fewer echoes exist; echoCount tells the program how
    // many of them to read.
    for (GLuint i = 0; i < 4; ++i) BindUnit(kUnitEcho0 + i, out.history[i]);
    program.Set("echoAge", out.historyAge[0], out.historyAge[1], out.historyAge[2], out.historyAge[3]);
    program.Set("echoCount", out.historyCount);
}

void BindReveal(const FrameContext& frame) {
    if (frame.outputs.reveal) BindUnit(kUnitReveal, frame.outputs.reveal);
}

void UnbindEffectInputs() {
    for (const EffectSampler& s : kEffectSamplers) BindUnit(s.unit, 0);
    glActiveTexture(GL_TEXTURE0);
}
