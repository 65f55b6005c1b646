/*
 * Draws the motion field when motion analysis is on. Run derives this frame's decay from the decay
 * parameter and the previous frame's step. Draw renders into the motion pair's next target from
 * the working input and the pair's latest target, then flips the pair. The warm flag stays 0 for
 * the first two draws after a restart.
 */
#include "pipeline/MotionField.h"

#include "glsl/pass_motion.h"
#include "pipeline/FrameMath.h"
#include "pipeline/PassSupport.h"

namespace pipeline {

bool MotionFieldPass::QueuePrograms(const FrameSwitches& switches) {
    // With motion analysis off the pass needs no program, so there is nothing to queue and the
    // call succeeds.
    return !switches.motionAnalysis || QueueQuadProgram(program_, vrk::glsl::pass_motion);
}

bool MotionFieldPass::Settled(const FrameContext& frame) {
    return !frame.switches.motionAnalysis || pipeline::Settled(program_);
}

void MotionFieldPass::Release() { program_.FreeGLResources(); }

void MotionFieldPass::Run(FrameContext& frame) {
    if (!frame.switches.motionAnalysis) return;
    const float decay = float(MotionDecayPerFrame(frame.params.motionDecay, frame.previousDt));
    Draw(*frame.quad, *frame.fields,
         {frame.working, frame.input.maxU, frame.input.maxV, frame.params.motionSens, decay});
}

void MotionFieldPass::Draw(const ffglex::FFGLScreenQuad& quad, FieldTargets& fields, const MotionInputs& in) {
    // Without the program or the pair nothing is drawn and nothing flips, so Latest still holds
    // the last written field.
    if (!program_.IsReady() || !fields.motion.Exists()) return;
    {
        TargetScope scope(fields.motion.Next());
        ffglex::ScopedShaderBinding program(program_.GetGLID());
        program_.Set("inputTexture", int(kUnitInput));
        program_.Set("prevTex", int(kUnitMask));
        program_.Set("maxUV", in.maxU, in.maxV);
        program_.Set("fieldTexel", 1.0f / float(fields.Width()), 1.0f / float(fields.Height()));
        program_.Set("sens", in.sens);
        program_.Set("decay", in.decay);
        program_.Set("warm", fields.motionWarm.Warm());
        BindUnit(kUnitInput, in.input);
        BindUnit(kUnitMask, fields.motion.Latest().GetTextureID());
        quad.Draw();
    }
    UnbindUnits({kUnitInput, kUnitMask});
    // The flip comes after the scope closes, so the target just written becomes the Latest that
    // the next frame reads as prevTex.
    fields.motion.Flip();
    fields.motionWarm.Step();
}

}  // namespace pipeline
