// The reduced-size main pass: a pooled 8-bit target of the render size, which the main pass
// draws into below full render scale, and the blit that enlarges it (bilinear) into the host
// framebuffer. The blit program is queued at GL initialisation; a failed build keeps the frame
// at full size until the GL resources are released.
#pragma once

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/Pass.h"
#include "pipeline/TargetPool.h"

namespace pipeline {

class ScaledOutput final : public Pass, public MainOutput {
public:
    bool QueuePrograms(const FrameSwitches& switches) override;
    bool Settled(const FrameContext& frame) override;
    // The blit, when the main pass drew into this target.
    void Run(FrameContext& frame) override;
    void Release() override;

    const RenderTarget* Claim(FrameContext& frame) override;
    MainTarget Kind() const override { return MainTarget::Scaled; }

    // A target of width x height from the shared pool; false (size forgotten) when none.
    bool Acquire(int width, int height);
    // Draws the target into the bound framebuffer over the current viewport.
    void Blit(const ffglex::FFGLScreenQuad& quad);

    const RenderTarget* Target() const { return ref_ ? &ref_->target : nullptr; }
    const PooledTarget* Entry() const { return ref_; }

private:
    ffglex::FFGLShader blit_;
    PooledTarget* ref_ = nullptr;
};

}  // namespace pipeline
