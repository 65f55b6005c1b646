// An effect written for hosts that keep GL's default state: it draws with blending and a depth
// function of its own, then puts GL's defaults back rather than the values it found. Such a
// plugin conforms; only the perturbed-state check (check --strict) tells it apart.
#pragma once

#include "ffgl/ffglqs/Effect.h"

class RestoresDefaultsEffect : public ffglqs::Effect {
public:
    RestoresDefaultsEffect();
    FFUInt32 Render(ProcessOpenGLStruct* frame) override;
};
