// Targets and clocks of the effect's own passes: the pre target, sized per frame from the
// render size, and the state memory, a pair at a fraction of the host viewport with its own
// time step, cleared on every reset.
#pragma once

#include "pipeline/FrameMath.h"
#include "pipeline/RenderTarget.h"

namespace pipeline {

class PreTarget {
public:
    // Remakes the target when the size changed (RGBA32F for a fixed-size table, else RGBA16F).
    // False, with a recorded size of 0 x 0, when it cannot be made.
    bool Ensure(Size size, bool fixedSize);
    void Release();
    const RenderTarget& Target() const { return target_; }
    Size RecordedSize() const { return size_; }

private:
    RenderTarget target_;
    Size size_;
};

class StateMemory {
public:
    // Resizes, resets (after a resize, a pause over 1 s or a backwards jump of the host time)
    // and measures the state step. True when the pair exists for this frame's runs.
    bool Update(Size size, double now);
    void Release();

    TargetPair& Pair() { return pair_; }
    Size RecordedSize() const { return size_; }
    float Dt() const { return dt_; }

private:
    TargetPair pair_;
    Size size_;
    float dt_ = 1.0f / 60.0f;
    bool hasLast_ = false;
    double last_ = 0.0;
};

}  // namespace pipeline
