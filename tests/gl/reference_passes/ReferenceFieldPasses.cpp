/*
 * Test reference passes: each class builds its quad programs at once from fixed fragment text, so
 * results are ready on the first frame. Each Run returns early when a program or target is not
 * ready. Otherwise it opens the target scope and program binding, sets uniforms, binds textures to
 * units and draws one quad. After the scope closes it unbinds those units. Release frees the
 * programs' GL resources.
 */
#include "tests/gl/reference_passes/ReferenceFieldPasses.h"

#include "glsl/pass_mask.h"
#include "glsl/reference_pass_blur.h"
#include "glsl/reference_pass_physics_one_draw.h"
#include "glsl/reference_pass_reveal.h"
#include "pipeline/PassSupport.h"
#include "tests/gl/ProgramBuilds.h"

namespace vrk::test {

using namespace pipeline;

bool ReferenceMaskBlurs::Build() {
    // The && stops early: if the mask program fails, the blur program is never queued and Build
    // returns false.
    return BuildQuadProgramNow(mask_, vrk::glsl::pass_mask) && BuildQuadProgramNow(blur_, vrk::glsl::reference_pass_blur);
}

void ReferenceMaskBlurs::Release() {
    mask_.FreeGLResources();
    blur_.FreeGLResources();
}

void ReferenceMaskBlurs::Run(const ffglex::FFGLScreenQuad& quad, GLuint input, float maxU, float maxV, float maskMode,
                             float lumaKey, const RenderTarget& mask, const RenderTarget& scratch) {
    // With no ready mask program nothing is drawn and the blur is skipped as well, so the mask
    // target keeps what it held before.
    if (!mask_.IsReady()) return;
    {
        TargetScope scope(mask);
        ffglex::ScopedShaderBinding program(mask_.GetGLID());
        mask_.Set("inputTexture", int(kUnitInput));
        mask_.Set("maxUV", maxU, maxV);
        // The texel size comes from the mask target, not the input texture; a 640-wide mask gives
        // 1/640.
        mask_.Set("fieldTexel", 1.0f / float(mask.GetWidth()), 1.0f / float(mask.GetHeight()));
        mask_.Set("maskMode", maskMode);
        mask_.Set("lumaKey", lumaKey);
        BindUnit(kUnitInput, input);
        quad.Draw();
    }
    UnbindUnits({kUnitInput});
    // The blur reads the mask drawn just above, so it must run after that scope has closed.
    Blur(quad, mask, scratch);
}

// Separable blur: the horizontal pass goes from mask into scratch, then the vertical pass goes
// from scratch back into mask, so the result lands in mask.
void ReferenceMaskBlurs::Blur(const ffglex::FFGLScreenQuad& quad, const RenderTarget& mask, const RenderTarget& scratch) {
    if (!blur_.IsReady()) return;
    {
        ffglex::ScopedShaderBinding program(blur_.GetGLID());
        // The sampler is set once; each pass rebinds only the texture on that same unit.
        blur_.Set("src", int(kUnitInput));
        {
            TargetScope scope(scratch);
            BindUnit(kUnitInput, mask.GetTextureID());
            // Both passes take their step sizes from mask's dimensions, even the pass that writes
            // into scratch.
            blur_.Set("dir", 1.0f / float(mask.GetWidth()), 0.0f);
            blur_.Set("passIndex", 0.0f);
            quad.Draw();
        }
        {
            TargetScope scope(mask);
            BindUnit(kUnitInput, scratch.GetTextureID());
            blur_.Set("dir", 0.0f, 1.0f / float(mask.GetHeight()));
            blur_.Set("passIndex", 1.0f);
            quad.Draw();
        }
    }
    UnbindUnits({kUnitInput});
}

bool ReferencePhysicsOneDraw::Build() { return BuildQuadProgramNow(program_, vrk::glsl::reference_pass_physics_one_draw); }

void ReferencePhysicsOneDraw::Release() { program_.FreeGLResources(); }

void ReferencePhysicsOneDraw::Run(const ffglex::FFGLScreenQuad& quad, const ReferencePhysicsOneDrawInputs& in,
                                  const DualTarget& out) {
    // The target is entered through its GL id and explicit size, rather than through a
    // RenderTarget.
    if (!program_.IsReady() || !out.IsReady()) return;
    {
        TargetScope scope(out.GetGLID(), out.GetWidth(), out.GetHeight());
        ffglex::ScopedShaderBinding program(program_.GetGLID());
        program_.Set("fieldTex", int(kUnitInput));
        program_.Set("physTex", int(kUnitMask));
        // The spring input goes to physVTex, and derivs goes to derivTex on the second auxiliary
        // unit.
        program_.Set("physVTex", int(kUnitPassAux));
        program_.Set("derivTex", int(kUnitPassAux2));
        program_.Set("fieldTexel", 1.0f / float(out.GetWidth()), 1.0f / float(out.GetHeight()));
        program_.Set("dt", in.dt);
        program_.Set("warm", in.warm);
        program_.Set("inertia", in.inertia);
        BindUnit(kUnitInput, in.mask);
        BindUnit(kUnitMask, in.phys);
        BindUnit(kUnitPassAux, in.spring);
        BindUnit(kUnitPassAux2, in.derivs);
        quad.Draw();
    }
    // Every unit bound above is unbound, so later passes don't sample these inputs by mistake.
    UnbindUnits({kUnitInput, kUnitMask, kUnitPassAux, kUnitPassAux2});
}

bool ReferenceReveal::Build() { return BuildQuadProgramNow(program_, vrk::glsl::reference_pass_reveal); }

void ReferenceReveal::Release() { program_.FreeGLResources(); }

void ReferenceReveal::Run(const ffglex::FFGLScreenQuad& quad, const ReferenceRevealInputs& in, const RenderTarget& out) {
    if (!program_.IsReady() || !out.IsReady()) return;
    {
        TargetScope scope(out);
        ffglex::ScopedShaderBinding program(program_.GetGLID());
        program_.Set("curTex", int(kUnitInput));
        program_.Set("prevTex", int(kUnitMask));
        program_.Set("histTex", int(kUnitPassAux));
        // The texel step comes from the output target's size.
        program_.Set("texel", 1.0f / float(out.GetWidth()), 1.0f / float(out.GetHeight()));
        program_.Set("thr", in.thr);
        program_.Set("decay", in.decay);
        program_.Set("warm", in.warm);
        BindUnit(kUnitInput, in.current);
        BindUnit(kUnitMask, in.previous);
        BindUnit(kUnitPassAux, in.history);
        quad.Draw();
    }
    UnbindUnits({kUnitInput, kUnitMask, kUnitPassAux});
}

}  // namespace vrk::test
