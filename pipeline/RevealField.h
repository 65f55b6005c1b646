// The reveal field: a soft trail of solid moving regions at the stabilised input's size.
// Its program is queued the first time a frame needs it; a failed build switches the reveal
// off until the GL resources are released.
#pragma once

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"
#include "pipeline/RenderTarget.h"

namespace pipeline {

struct RevealInputs {
    GLuint current = 0;   // the stabilised input written this frame
    GLuint previous = 0;  // the stabilised input of the previous run
    int width = 0, height = 0;
    float thr = 0.074f;
    float decay = 0.92f;
    float warm = 0.0f;  // 1 only when both the reveal and the stabilisation are warm
};

class RevealField {
public:
    // Queues the program on first need (the program cache builds it over the next frames).
    // False until it is built, and after a failure.
    bool ProgramReady();
    // Makes the pair at width x height when its first target is missing, restarting the
    // warm-up; false (and nothing held) when it cannot be made.
    bool EnsurePair(int width, int height);
    void ReleaseTargets() { pair_.Release(); }
    void Release();

    void Run(const ffglex::FFGLScreenQuad& quad, const RevealInputs& in);

    // The latest reveal target's texture, 0 when there is none.
    GLuint LatestTexture() const { return pair_.Latest().IsReady() ? pair_.Latest().GetTextureID() : 0; }
    const TargetPair& Targets() const { return pair_; }

    bool running = false;  // ran in the previous frame
    WarmUp warm;

private:
    ffglex::FFGLShader program_;
    TargetPair pair_;
};

}  // namespace pipeline
