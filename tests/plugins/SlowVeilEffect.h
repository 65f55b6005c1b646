// A slow effect that draws from its first frame, as many third-party effects do (a heavy shader
// on a software renderer, say): a red veil over its input, each frame held up a while on the CPU.
// What the headless host's warm-up must not spend its frames on.
#pragma once

#include "ffgl/ffglqs/Effect.h"

class SlowVeilEffect : public ffglqs::Effect {
public:
    SlowVeilEffect();
    FFUInt32 Render(ProcessOpenGLStruct* frame) override;
};
