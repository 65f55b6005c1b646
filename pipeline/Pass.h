// One pass of the frame. The frame runner holds the passes in frame order: a pass queues its
// programs once, at GL initialisation, and is then asked every frame whether the programs that
// frame needs are built, and to run with the frame's context. Its GL objects go in Release,
// never in a destructor.
#pragma once

#include "pipeline/FrameContext.h"

namespace pipeline {

class Pass {
public:
    virtual ~Pass() = default;

    // Queues the programs the pass draws with, for the program cache to build over the frames.
    // False when one cannot be queued (no context); a source that does not compile is found by
    // the frame that builds it, and the frames go on showing the input.
    virtual bool QueuePrograms(const FrameSwitches& switches) = 0;
    // Whether every program this frame needs of the pass can draw or is known never to (the
    // pass is then off). One still being built is put first in line and answers false: the
    // frame shows its input until the set is built.
    virtual bool Settled(const FrameContext& frame) = 0;
    // Does the pass's work for this frame, or nothing when the frame does not need it.
    virtual void Run(FrameContext& frame) = 0;
    // GL clean-up: the pass's programs and targets; the next GL initialisation starts afresh.
    virtual void Release() = 0;
};

// A stage after the main pass that takes the main pass's picture (the blit, the debris layer).
class MainOutput {
public:
    virtual ~MainOutput() = default;
    // The target the main pass draws into this frame, or null when the stage does not run.
    virtual const RenderTarget* Claim(FrameContext& frame) = 0;
    virtual MainTarget Kind() const = 0;
};

}  // namespace pipeline
