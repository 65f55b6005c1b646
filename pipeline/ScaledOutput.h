// The reduced-size main pass: a pooled 8-bit target of the render size and the blit that
// enlarges it (bilinear) into the host framebuffer. The blit program is built on first need;
// a failed build keeps the frame at full size until the GL resources are released.
#pragma once

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/TargetPool.h"

namespace pipeline {

class ScaledOutput {
public:
    // Queues the blit program on first need; false until it is built, and after a failure.
    bool EnsureProgram();
    // A target of width x height from the shared pool; false (size forgotten) when none.
    bool Acquire(int width, int height);
    void Release();

    // Draws the target into the bound framebuffer over the current viewport.
    void Blit(const ffglex::FFGLScreenQuad& quad);

    const RenderTarget* Target() const { return ref_ ? &ref_->target : nullptr; }
    const PooledTarget* Entry() const { return ref_; }
    bool ProgramFailed() const { return failed_; }

private:
    ffglex::FFGLShader blit_;
    PooledTarget* ref_ = nullptr;
    bool failed_ = false;
};

}  // namespace pipeline
