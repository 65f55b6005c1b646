// The analysis fields, all of one size (FieldSize) in RGBA16F: the mask with its blur
// scratch, the smoothed mask field, motion, physics and spring pairs and the inertia field,
// with the warm-up counters of the passes that remember them.
#pragma once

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

    WarmUp smoothWarm;
    WarmUp motionWarm;
    WarmUp physWarm;

private:
    int width_ = 0;
    int height_ = 0;
};

}  // namespace pipeline
