// The analysis fields, all of one size (FieldSize) in RGBA16F: the mask with its blur
// scratch, the smoothed mask field, motion, physics and spring pairs and the inertia field,
// with the warm-up counters of the passes that remember them; and the physics pass's own scratch.
#pragma once

#include "pipeline/DualTarget.h"
#include "pipeline/RenderTarget.h"

namespace pipeline {

class FieldTargets {
public:
    enum class Result { Kept, Made, Failed };

    // Makes every field target at width x height when the size changed or the mask targets
    // are missing: motion only with motion analysis, the inertia field only with generic
    // inertia. A remake clears the motion, physics and spring fields and restarts their
    // warm-up. On failure nothing is remembered, so the next call starts over.
    Result Ensure(int width, int height, bool motion, bool inertia);
    void Release();

    // 0 x 0 while the targets do not exist.
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Exist() const { return width_ > 0 && mask.IsReady() && blurScratch.IsReady(); }

    RenderTarget mask;
    RenderTarget blurScratch;
    TargetPair smooth;
    TargetPair motion;
    TargetPair phys;    // shares its index with `spring`: both flip together
    TargetPair spring;
    RenderTarget inertia;
    // The flow signal's derivatives, one texel larger than the field on every side. RGBA32F:
    // the Lucas-Kanade solve divides by a determinant that nearly cancels along edges, and
    // 16-bit gradients there move the displacement by over ten of its own half-float steps;
    // the target is small (2 MB at 480 x 270) and the window's taps overlap in the cache.
    RenderTarget flowDerivs;
    // Where the physics pass writes: spring and physics field of one index together.
    DualTarget& PhysicsNext() { return physNext_[phys.Index() ^ 1]; }

    WarmUp smoothWarm;
    WarmUp motionWarm;
    WarmUp physWarm;

private:
    DualTarget physNext_[2];  // k: spring field k on attachment 0, physics field k on 1
    int width_ = 0;
    int height_ = 0;
};

}  // namespace pipeline
