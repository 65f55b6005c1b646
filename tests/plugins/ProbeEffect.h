// A test effect that writes the values the host boundary hands to its shader into its
// output, one group per `Probe_Page`, so tests can read them back from a float framebuffer.
// Its parameters cover every declaration rule: range, option, an RGB triple, an HSVA
// quadruple, a boolean and a buffer.
#pragma once

#include "ffgl/ffglqs/Effect.h"

class ProbeEffect : public ffglqs::Effect {
public:
    ProbeEffect();
    FFUInt32 Render(ProcessOpenGLStruct* frame) override;
};

// A test effect whose fragment code does not compile.
class BrokenEffect : public ffglqs::Effect {
public:
    BrokenEffect();
};
