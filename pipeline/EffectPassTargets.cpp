/*
 * Keeps the pre target and the state memory pair sized to the frame. StateMemory::Update also
 * turns the host time between calls into a clamped state step.
 */
#include "pipeline/EffectPassTargets.h"

#include <algorithm>

namespace pipeline {

bool PreTarget::Ensure(Size size, bool fixedSize) {
    if (size == size_ && target_.IsReady()) return true;
    if (!Remake(target_, size.width, size.height, fixedSize ? GL_RGBA32F : GL_RGBA16F)) {
        size_ = {};
        return false;
    }
    size_ = size;
    return true;
}

void PreTarget::Release() {
    target_.Release();
    size_ = {};
}

bool StateMemory::Update(Size size, double now) {
    bool reset = false;
    // A missing first target forces a remake even at an unchanged size.
    if (!(size == size_) || !pair_.At(0).IsReady()) {
        if (pair_.Remake(size.width, size.height, GL_RGBA16F)) {
            size_ = size;
            reset = true;
        } else {
            size_ = {};
        }
    }
    const double step = now - last_;
    // Comparisons with NaN are false, so a NaN step takes the reset path like a negative one.
    if (!hasLast_ || !(step >= 0.0) || step > 1.0) {  // also a time that is not a number
        reset = true;
    } else {
        // A 0.001 s step becomes 1/240, and a 0.1 s step becomes 1/15.
        dt_ = float(std::clamp(step, 1.0 / 240.0, 1.0 / 15.0));
    }
    if (reset) {
        dt_ = 1.0f / 60.0f;
        pair_.Clear();
    }
    hasLast_ = true;
    last_ = now;
    return pair_.Exists();
}

void StateMemory::Release() {
    pair_.Release();
    size_ = {};
    hasLast_ = false;
}

}  // namespace pipeline
