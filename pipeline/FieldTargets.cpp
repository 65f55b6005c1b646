/*
 * Makes and frees the analysis field targets as one set. Ensure reports whether it kept them,
 * remade them all or failed partway.
 */
#include "pipeline/FieldTargets.h"

namespace pipeline {

FieldTargets::Result FieldTargets::Ensure(int width, int height, bool withMotion, bool withInertia) {
    if (width == width_ && height == height_ && mask.IsReady() && blurScratch.IsReady()) return Result::Kept;
    // Zeroed first: a failure at any later step leaves width 0, so Exist is false and the next
    // call remakes everything.
    width_ = height_ = 0;
    if (!Remake(mask, width, height, GL_RGBA16F) || !Remake(blurScratch, width, height, GL_RGBA16F) ||
        !smooth.Remake(width, height, GL_RGBA16F))
        return Result::Failed;
    smoothWarm.Restart();
    if (withMotion) {
        if (!motion.Remake(width, height, GL_RGBA16F)) return Result::Failed;
        motion.Clear();
        motionWarm.Restart();
    }
    if (!phys.Remake(width, height, GL_RGBA16F) || !spring.Remake(width, height, GL_RGBA16F)) return Result::Failed;
    if (withInertia && !Remake(inertia, width, height, GL_RGBA16F)) return Result::Failed;
    // One texel larger on every side: a 480 x 270 field gives 482 x 272.
    if (!Remake(flowDerivs, width + 2, height + 2, GL_RGBA32F)) return Result::Failed;
    // Runs after the spring and physics pairs are remade, because each DualTarget attaches their
    // current textures: index k joins spring k and phys k.
    for (int k = 0; k < 2; ++k)
        if (!physNext_[k].Remake(spring.At(k), phys.At(k))) return Result::Failed;
    phys.Clear();
    spring.Clear();
    ClearTarget(flowDerivs);
    physWarm.Restart();
    width_ = width;
    height_ = height;
    return Result::Made;
}

void FieldTargets::Release() {
    mask.Release();
    blurScratch.Release();
    smooth.Release();
    motion.Release();
    phys.Release();
    spring.Release();
    inertia.Release();
    flowDerivs.Release();
    physNext_[0].Release();
    physNext_[1].Release();
    width_ = height_ = 0;
}

}  // namespace pipeline
