// The "stab" step: the stabilised input (a keyed input's alpha steadied over time) and, with
// the motion reveal active, the reveal field right after it. The stabilised texture becomes
// the working input of every later pass.
#pragma once

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/Pass.h"
#include "pipeline/RenderTarget.h"
#include "pipeline/RevealField.h"

namespace pipeline {

struct StabilisationInputs {
    GLuint input = 0;  // the host's input texture
    int width = 1, height = 1;  // the stabilised size (StabilisedSize)
    // The part of the texture that holds the picture (the host texture's maxUV, which the
    // stabilised copy keeps): later passes read no further.
    float maxU = 1.0f, maxV = 1.0f;
    float amin = 1.0f;
    bool reveal = false;  // the motion reveal is active this frame
    float revealThr = 0.074f;
    float revealDecay = 0.92f;
};

class StabilisationPass final : public Pass {
public:
    bool QueuePrograms(const FrameSwitches& switches) override;
    bool Settled(const FrameContext& frame) override;
    void Run(FrameContext& frame) override;
    void Release() override;

    // Runs the stabilisation (and the reveal when asked) and answers the working input for
    // the rest of the frame: the stabilised texture, or the host's when the pair is missing.
    GLuint Draw(const ffglex::FFGLScreenQuad& quad, const StabilisationInputs& in);
    // This frame does not stabilise: the next start restarts both warm-ups.
    void Stop();

    const RevealField& Reveal() const { return reveal_; }
    const TargetPair& Targets() const { return pair_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    ffglex::FFGLShader program_;
    TargetPair pair_;
    WarmUp warm_;
    int width_ = 0;
    int height_ = 0;
    bool running_ = false;
    RevealField reveal_;
};

}  // namespace pipeline
