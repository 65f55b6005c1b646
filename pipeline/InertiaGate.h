// The inertia gate: a small grid over the picture that tells the wrapper where its nine inertia
// taps cannot move a pixel, so that it skips them there. A cell is 4 x 4 physics-field texels;
// it is 1 when every field texel that the taps of any pixel in it can read (the disc of 0.04
// picture heights around the pixel, clamped to the picture as the taps are, with both texels of
// every bilinear pair) is finite and displaced by less than the quiet bound. The taps' weighted
// mean then stays below the 0.0015 under which the wrapper's smoothstep gives exactly 0, so the
// pixel's displacement is 0 whether the taps run or not. Made once per frame, after the physics
// pass, only for frames whose wrapper takes the taps: the field pooled into 4 x 4 blocks, then
// spread over the cells' footprints along x and along y.
#pragma once

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/Pass.h"
#include "pipeline/RenderTarget.h"

namespace pipeline {

class InertiaGatePass final : public Pass {
public:
    static constexpr int kCellTexels = 4;

    bool QueuePrograms(const FrameSwitches& switches) override;
    // The gate only spares work, so no frame waits for its programs.
    bool Settled(const FrameContext& frame) override { return true; }
    void Run(FrameContext& frame) override;
    void Release() override;

    // The gate of this physics field (RGBA16F, displacement in ba) for main draws whose
    // resolution.y / resolution.x is at most `widestAspect`. The gate's texture (RGBA8, 1 in r
    // where quiet), or 0 when its programs or targets are missing.
    GLuint Draw(const ffglex::FFGLScreenQuad& quad, GLuint physField, int fieldWidth, int fieldHeight,
                float widestAspect);
    InertiaGateGrid Grid() const { return grid_; }

private:
    bool EnsureTargets(int cellsX, int cellsY);
    void Spread(const ffglex::FFGLScreenQuad& quad, const RenderTarget& from, const RenderTarget& to, int axis,
                float texels, float reach);

    ffglex::FFGLShader pool_, spread_;
    // The pooled blocks and the gate, then the spread along x between them.
    RenderTarget cells_, alongX_;
    InertiaGateGrid grid_;
};

}  // namespace pipeline
