/*
 * Builds one full-screen program and drives it with two draws per run, one for each output field.
 * Run binds the same three input textures to fixed units for both draws, and the "stage" uniform
 * decides which field a draw writes: stage 0 writes springOut and stage 1 writes physOut. Build
 * must succeed before Run does anything, and Run unbinds its three units when it finishes.
 */
#include "tests/gl/reference_passes/ReferencePhysics.h"

#include "glsl/reference_pass_physics.h"
#include "pipeline/PassSupport.h"
#include "tests/gl/ProgramBuilds.h"

namespace vrk::test {

using namespace pipeline;

bool ReferencePhysics::Build() { return BuildQuadProgramNow(program_, vrk::glsl::reference_pass_physics); }

void ReferencePhysics::Release() { program_.FreeGLResources(); }

void ReferencePhysics::Run(const ffglex::FFGLScreenQuad& quad, const ReferencePhysicsInputs& in,
                           const RenderTarget& springOut, const RenderTarget& physOut) {
    // Without a built program or with either target not ready, Run returns at once and leaves both
    // outputs unchanged; nothing reports this to the caller.
    if (!program_.IsReady() || !springOut.IsReady() || !physOut.IsReady()) return;
    {
        ffglex::ScopedShaderBinding program(program_.GetGLID());
        program_.Set("fieldTex", int(kUnitInput));
        program_.Set("physTex", int(kUnitMask));
        program_.Set("physVTex", int(kUnitPassAux));
        // Both stages take the texel size from physOut, so springOut must have the same size. For
        // example, a 320x180 field gives 1/320 and 1/180.
        program_.Set("fieldTexel", 1.0f / float(physOut.GetWidth()), 1.0f / float(physOut.GetHeight()));
        program_.Set("dt", in.dt);
        program_.Set("warm", in.warm);
        program_.Set("inertia", in.inertia);
        // The unit names do not describe the textures: the mask goes on kUnitInput, the previous
        // physics field on kUnitMask and the previous spring field on kUnitPassAux. This matches
        // the sampler assignments above.
        BindUnit(kUnitInput, in.mask);
        BindUnit(kUnitMask, in.phys);
        BindUnit(kUnitPassAux, in.spring);
        // One draw fills one target: the same inputs twice, spring first.
        for (int stage = 0; stage < 2; ++stage) {
            // Each draw gets its own TargetScope, so stage 0 renders only into springOut and stage
            // 1 only into physOut.
            TargetScope scope(stage == 0 ? springOut : physOut);
            program_.Set("stage", float(stage));
            quad.Draw();
        }
    }
    // The units are cleared after the shader binding's scope has closed, so later passes do not
    // sample these textures by accident.
    UnbindUnits({kUnitInput, kUnitMask, kUnitPassAux});
}

}  // namespace vrk::test
