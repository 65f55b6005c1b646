/*
 * Reveal pass. ProgramReady queues the program on demand. EnsurePair makes a zeroed pair and
 * restarts the warm-up. Run draws the next reveal target from the current and previous stabilised
 * inputs and the latest reveal, then flips the pair and steps the warm-up.
 */
#include "pipeline/RevealField.h"

#include "glsl/pass_reveal.h"
#include "pipeline/PassSupport.h"

namespace pipeline {

bool RevealField::ProgramReady() { return ReadyOnNeed(program_, vrk::glsl::pass_reveal); }

bool RevealField::EnsurePair(int width, int height) {
    // Once the first target exists the pair is not remade, even at a new size. A pair missing its
    // second target answers false.
    if (pair_.At(0).IsReady()) return pair_.Exists();
    if (!pair_.Remake(width, height, GL_RGBA8)) return false;
    // Its first runs read it as history; zeros agree with the warm-up.
    pair_.Clear();
    warm.Restart();
    return true;
}

void RevealField::Release() {
    program_.FreeGLResources();
    pair_.Release();
    // running is cleared so the first frame after re-initialisation does not count as following a
    // run.
    running = false;
}

void RevealField::Run(const ffglex::FFGLScreenQuad& quad, const RevealInputs& in) {
    if (!program_.IsReady() || !pair_.Exists()) return;
    {
        TargetScope scope(pair_.Next());
        ffglex::ScopedShaderBinding program(program_.GetGLID());
        program_.Set("curTex", int(kUnitInput));
        program_.Set("prevTex", int(kUnitMask));
        program_.Set("histTex", int(kUnitPassAux));
        program_.Set("texel", 1.0f / float(in.width), 1.0f / float(in.height));
        program_.Set("thr", in.thr);
        program_.Set("decay", in.decay);
        program_.Set("warm", in.warm);
        BindUnit(kUnitInput, in.current);
        BindUnit(kUnitMask, in.previous);
        BindUnit(kUnitPassAux, pair_.Latest().GetTextureID());
        quad.Draw();
    }
    UnbindUnits({kUnitInput, kUnitMask, kUnitPassAux});
    pair_.Flip();
    warm.Step();
}

}  // namespace pipeline
