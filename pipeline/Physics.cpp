#include "pipeline/Physics.h"

#include "glsl/pass_inertia.h"
#include "glsl/pass_physics.h"
#include "pipeline/PassSupport.h"

namespace pipeline {

bool PhysicsPasses::BuildPhysics() { return BuildQuadProgram(physics_, vrk::glsl::pass_physics); }
bool PhysicsPasses::BuildInertia() { return BuildQuadProgram(inertia_, vrk::glsl::pass_inertia); }

void PhysicsPasses::Release() {
    physics_.FreeGLResources();
    inertia_.FreeGLResources();
}

void PhysicsPasses::Run(const ffglex::FFGLScreenQuad& quad, FieldTargets& fields, float dt, float inertia) {
    if (!physics_.IsReady() || !fields.phys.Exists() || !fields.spring.Exists()) return;
    {
        ffglex::ScopedShaderBinding program(physics_.GetGLID());
        physics_.Set("fieldTex", int(kUnitInput));
        physics_.Set("physTex", int(kUnitMask));
        physics_.Set("physVTex", int(kUnitPassAux));
        physics_.Set("fieldTexel", 1.0f / float(fields.Width()), 1.0f / float(fields.Height()));
        physics_.Set("dt", dt);
        physics_.Set("warm", fields.physWarm.Warm());
        physics_.Set("inertia", inertia);
        BindUnit(kUnitInput, fields.smooth.Latest().GetTextureID());
        BindUnit(kUnitMask, fields.phys.Latest().GetTextureID());
        BindUnit(kUnitPassAux, fields.spring.Latest().GetTextureID());
        // One draw fills one target: the same inputs twice, spring first.
        for (int stage = 0; stage < 2; ++stage) {
            TargetScope scope(stage == 0 ? fields.spring.Next() : fields.phys.Next());
            physics_.Set("stage", float(stage));
            quad.Draw();
        }
    }
    UnbindUnits({kUnitInput, kUnitMask, kUnitPassAux});
    fields.phys.Flip();
    fields.spring.Flip();
    fields.physWarm.Step();
}

void PhysicsPasses::RunInertiaPrefilter(const ffglex::FFGLScreenQuad& quad, FieldTargets& fields, float aspYX) {
    if (!inertia_.IsReady() || !fields.inertia.IsReady()) return;
    {
        TargetScope scope(fields.inertia);
        ffglex::ScopedShaderBinding program(inertia_.GetGLID());
        inertia_.Set("physTex", int(kUnitInput));
        inertia_.Set("aspYX", aspYX);
        BindUnit(kUnitInput, fields.phys.Latest().GetTextureID());
        quad.Draw();
    }
    UnbindUnits({kUnitInput});
}

}  // namespace pipeline
