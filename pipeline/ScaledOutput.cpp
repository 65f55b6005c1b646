#include "pipeline/ScaledOutput.h"

#include "glsl/pass_blit.h"
#include "pipeline/PassSupport.h"

namespace pipeline {

bool ScaledOutput::EnsureProgram() { return EnsureLazyProgram(blit_, vrk::glsl::pass_blit, &failed_); }

bool ScaledOutput::Acquire(int width, int height) { return AcquirePooled(ref_, width, height); }

void ScaledOutput::Release() {
    blit_.FreeGLResources();
    ReleasePooled(ref_);
    failed_ = false;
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
