/*
 * Captures and puts back the host's viewport and framebuffer bindings, and works out the frame's
 * decisions from the host size, the parameters and the switches.
 */
#include "pipeline/FrameContext.h"

namespace pipeline {

HostView HostView::Current() {
    HostView view;
    glGetIntegerv(GL_VIEWPORT, view.viewport);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &view.drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &view.readFramebuffer);
    return view;
}

void HostView::Restore() const {
    // Draw and read bindings are restored separately, since the host may have had them differ.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void FrameContext::Decide() {
    scale = RenderScale(true, params.renderScale, host.Width(), host.Height());
    render = RenderSizeFor(host.Width(), host.Height(), scale);
    bigOutput = BigOutput(render, switches.genericInertia);
    const bool personScope = params.scope >= 0.5f;
    // A Scope below 0.5 forces mask mode 2, the full frame, whatever the mask source says.
    maskMode = personScope ? params.maskSource : 2.0f;
    reveal = switches.motionReveal && params.motionMode > 0.5f && params.motion > 0.001f;
    stabilise = (personScope && params.edgeSmooth > 0.001f) || reveal;
}

float FrameContext::Amin() const { return float(1.0 - SmoothingKeep(params.edgeSmooth, previousDt)); }

}  // namespace pipeline
