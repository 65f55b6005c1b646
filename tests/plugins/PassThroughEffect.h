// The input passed through unchanged with the quick-start classes only: the floor a plugin's
// frame time is measured against.
#pragma once

#include "ffgl/ffglqs/Effect.h"

class PassThroughEffect : public ffglqs::Effect {
public:
    PassThroughEffect();
    FFUInt32 Render(ProcessOpenGLStruct* frame) override;
};
