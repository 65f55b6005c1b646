#include "pipeline/MotionField.h"

#include "glsl/pass_motion.h"
#include "pipeline/PassSupport.h"

namespace pipeline {

bool MotionFieldPass::Build(BuildMode mode) { return BuildQuadProgram(program_, vrk::glsl::pass_motion, mode); }

void MotionFieldPass::Release() { program_.FreeGLResources(); }

void MotionFieldPass::Run(const ffglex::FFGLScreenQuad& quad, FieldTargets& fields, const MotionInputs& in) {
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
    fields.motion.Flip();
    fields.motionWarm.Step();
}

}  // namespace pipeline
