/*
 * Sets up the pass-through shader and draws input texture 0 through it on every frame.
 */
#include "tests/plugins/PassThroughEffect.h"

#include "ffgl/ffglqs/DrawInput.h"
#include "glsl/passthrough_effect.h"

PassThroughEffect::PassThroughEffect() : Effect(false) { SetFragmentShader(vrk::glsl::passthrough_effect); }

FFUInt32 PassThroughEffect::Render(ProcessOpenGLStruct* frame) {
    return ffglqs::DrawWithInput(shader, quad, *frame->inputTextures[0]);
}
