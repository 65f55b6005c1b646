/*
 * Draws the first input through a passthrough shader with blending and a depth function of its
 * own, then resets both to GL's defaults instead of the state it found.
 */
#include "tests/plugins/RestoresDefaultsEffect.h"

#include "ffgl/ffglqs/DrawInput.h"
#include "glsl/passthrough_effect.h"

#include <GL/glew.h>

RestoresDefaultsEffect::RestoresDefaultsEffect() : Effect(false) { SetFragmentShader(vrk::glsl::passthrough_effect); }

FFUInt32 RestoresDefaultsEffect::Render(ProcessOpenGLStruct* frame) {
    // Premultiplied "over" onto the host's cleared framebuffer: the input unchanged.
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthFunc(GL_ALWAYS);
    const FFUInt32 result = ffglqs::DrawWithInput(shader, quad, *frame->inputTextures[0]);
    glDisable(GL_BLEND);
    // These are GL's defaults, not what the host had set, so a host with other state sees it
    // changed.
    glBlendFunc(GL_ONE, GL_ZERO);
    glDepthFunc(GL_LESS);
    return result;
}
