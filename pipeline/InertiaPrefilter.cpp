/*
 * Runs the wrapper's inertia low-pass once per frame into the inertia field, and only for big
 * outputs, so that the main pass reads the result instead of filtering per pixel.
 */
#include "pipeline/InertiaPrefilter.h"

#include <algorithm>

#include "glsl/pass_inertia.h"
#include "pipeline/PassSupport.h"

namespace pipeline {

bool InertiaPrefilterPass::QueuePrograms(const FrameSwitches& switches) {
    return !switches.genericInertia || QueueQuadProgram(program_, vrk::glsl::pass_inertia);
}

// Only a big output waits for this program; every other frame settles at once.
bool InertiaPrefilterPass::Settled(const FrameContext& frame) { return !frame.bigOutput || pipeline::Settled(program_); }

void InertiaPrefilterPass::Release() { program_.FreeGLResources(); }

void InertiaPrefilterPass::Run(FrameContext& frame) {
    FieldTargets& fields = *frame.fields;
    // Outputs that big read the inertia field whether or not it is written this frame.
    if (frame.bigOutput && fields.inertia.IsReady()) frame.outputs.inertia = fields.inertia.GetTextureID();
    // With inertia at zero the field is still published above, but it is not rewritten.
    if (!frame.bigOutput || frame.params.inertia <= 0.0f || !fields.inertia.IsReady()) return;
    // The viewport width is floored at 1, so a zero-width host gives a finite aspect.
    Draw(*frame.quad, fields, float(frame.host.Height()) / float(std::max(frame.host.Width(), 1)));
    frame.report->inertiaPrefiltered = true;
}

void InertiaPrefilterPass::Draw(const ffglex::FFGLScreenQuad& quad, FieldTargets& fields, float aspYX) {
    if (!program_.IsReady() || !fields.inertia.IsReady()) return;
    {
        TargetScope scope(fields.inertia);
        ffglex::ScopedShaderBinding program(program_.GetGLID());
        program_.Set("physTex", int(kUnitInput));
        program_.Set("aspYX", aspYX);
        BindUnit(kUnitInput, fields.phys.Latest().GetTextureID());
        quad.Draw();
    }
    UnbindUnits({kUnitInput});
}

}  // namespace pipeline
