#include "effects/lightning/VELT_Lightning.h"

#include "ffgl/ffglqs/DrawInput.h"
#include "glsl/lightning_passthrough.h"

VELT_Lightning::VELT_Lightning() : Effect(false) { SetFragmentShader(vrk::glsl::lightning_passthrough); }

FFUInt32 VELT_Lightning::Render(ProcessOpenGLStruct* frame) {
    return ffglqs::DrawWithInput(shader, quad, *frame->inputTextures[0]);
}
