/*
 * Advances the physics field in two draws. The derivatives program reads the smoothed mask field
 * and the spring field and writes flowDerivs. The physics program then reads those together with
 * the physics field, and through PhysicsNext writes the next physics and spring targets in one
 * draw. Both programs are queued together and must both be settled.
 */
#include "pipeline/Physics.h"

#include "glsl/pass_flow_derivatives.h"
#include "glsl/pass_physics.h"
#include "pipeline/PassSupport.h"

namespace pipeline {

bool PhysicsPass::QueuePrograms(const FrameSwitches&) {
    return QueueQuadProgram(derivatives_, vrk::glsl::pass_flow_derivatives) &&
           QueueQuadProgram(physics_, vrk::glsl::pass_physics);
}

bool PhysicsPass::Settled(const FrameContext&) { return AllSettled(derivatives_, physics_); }

void PhysicsPass::Release() {
    derivatives_.FreeGLResources();
    physics_.FreeGLResources();
}

void PhysicsPass::Run(FrameContext& frame) { Draw(*frame.quad, *frame.fields, frame.dt, frame.params.inertia); }

void PhysicsPass::Draw(const ffglex::FFGLScreenQuad& quad, FieldTargets& fields, float dt, float inertia) {
    // next is fetched before the checks, so the draw is also skipped when its framebuffer is not
    // ready.
    DualTarget& next = fields.PhysicsNext();
    if (!derivatives_.IsReady() || !physics_.IsReady() || !fields.phys.Exists() || !fields.spring.Exists() ||
        !fields.flowDerivs.IsReady() || !next.IsReady())
        return;
    const float texelX = 1.0f / float(fields.Width()), texelY = 1.0f / float(fields.Height());
    // These three units are bound once and serve both draws; the derivatives draw samples the
    // input and pass-aux units.
    BindUnit(kUnitInput, fields.smooth.Latest().GetTextureID());
    BindUnit(kUnitMask, fields.phys.Latest().GetTextureID());
    BindUnit(kUnitPassAux, fields.spring.Latest().GetTextureID());
    {
        TargetScope scope(fields.flowDerivs);
        ffglex::ScopedShaderBinding program(derivatives_.GetGLID());
        derivatives_.Set("fieldTex", int(kUnitInput));
        derivatives_.Set("physVTex", int(kUnitPassAux));
        derivatives_.Set("fieldTexel", texelX, texelY);
        derivatives_.Set("dt", dt);
        quad.Draw();
    }
    // flowDerivs is bound for reading only after its scope has closed, so it is no longer the
    // framebuffer being drawn.
    BindUnit(kUnitPassAux2, fields.flowDerivs.GetTextureID());
    {
        TargetScope scope(next.GetGLID(), next.GetWidth(), next.GetHeight());
        ffglex::ScopedShaderBinding program(physics_.GetGLID());
        physics_.Set("fieldTex", int(kUnitInput));
        physics_.Set("physTex", int(kUnitMask));
        physics_.Set("physVTex", int(kUnitPassAux));
        physics_.Set("derivTex", int(kUnitPassAux2));
        physics_.Set("fieldTexel", texelX, texelY);
        physics_.Set("dt", dt);
        physics_.Set("warm", fields.physWarm.Warm());
        physics_.Set("inertia", inertia);
        quad.Draw();
    }
    UnbindUnits({kUnitInput, kUnitMask, kUnitPassAux, kUnitPassAux2});
    // Both pairs flip together because the single physics draw wrote both next targets.
    fields.phys.Flip();
    fields.spring.Flip();
    fields.physWarm.Step();
}

}  // namespace pipeline
