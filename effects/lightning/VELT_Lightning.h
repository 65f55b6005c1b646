// Vrk Lightning. For now the picture passes through unchanged: the host boundary, the
// parameter model and the clock are complete, and the effect's own drawing builds on them.
#pragma once

#include "ffgl/ffglqs/Effect.h"

class VELT_Lightning : public ffglqs::Effect {
public:
    VELT_Lightning();
    FFUInt32 Render(ProcessOpenGLStruct* frame) override;
};
