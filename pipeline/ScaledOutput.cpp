/*
 * Redirects the main pass into a pooled target below full scale, once the blit is built, and Run
 * enlarges that target into the bound framebuffer. When the pool gives no target, Claim returns
 * null and the frame draws at full size.
 */
#include "pipeline/ScaledOutput.h"

#include "glsl/pass_blit.h"
#include "pipeline/PassSupport.h"

namespace pipeline {

bool ScaledOutput::QueuePrograms(const FrameSwitches&) { return QueueQuadProgram(blit_, vrk::glsl::pass_blit); }

// The debris layer draws instead of the blit when it runs, so the blit is waited for only
// without debris.
bool ScaledOutput::Settled(const FrameContext& frame) {
    // A failed blit answers true, so the frame is not held back; Claim then returns null.
    if (frame.scale >= 0.999f || frame.debrisWanted) return true;
    return ReadyOnNeed(blit_, vrk::glsl::pass_blit) || blit_.Failed();
}

const RenderTarget* ScaledOutput::Claim(FrameContext& frame) {
    // A scale of 0.999 or above counts as full size, so no target is taken.
    if (frame.scale >= 0.999f || !ReadyOnNeed(blit_, vrk::glsl::pass_blit)) return nullptr;
    return Acquire(frame.render.width, frame.render.height) ? Target() : nullptr;
}

void ScaledOutput::Run(FrameContext& frame) {
    // The blit runs only when the main pass was given this target this frame.
    if (frame.where == MainTarget::Scaled) Blit(*frame.quad);
}

bool ScaledOutput::Acquire(int width, int height) { return AcquirePooled(ref_, width, height); }

void ScaledOutput::Release() {
    blit_.FreeGLResources();
    ReleasePooled(ref_);
}

void ScaledOutput::Blit(const ffglex::FFGLScreenQuad& quad) {
    if (!blit_.IsReady() || !ref_ || !ref_->target.IsReady()) return;
    {
        ffglex::ScopedShaderBinding program(blit_.GetGLID());
        blit_.Set("src", int(kUnitInput));
        BindUnit(kUnitInput, ref_->target.GetTextureID());
        quad.Draw();
    }
    UnbindUnits({kUnitInput});
}

}  // namespace pipeline
