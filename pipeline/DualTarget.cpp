/*
 * Builds one framebuffer with two targets' textures as colour attachments 0 and 1, so one draw
 * writes both. Width and height are recorded only after the framebuffer checks complete.
 */
#include "pipeline/DualTarget.h"

namespace pipeline {

bool DualTarget::Remake(const RenderTarget& first, const RenderTarget& second) {
    // Releasing first means every false return leaves fbo_ at 0.
    Release();
    if (!first.IsReady() || !second.IsReady() || first.GetWidth() != second.GetWidth() ||
        first.GetHeight() != second.GetHeight())
        return false;
    glGenFramebuffers(1, &fbo_);
    bool complete = false;
    {
        ffglex::ScopedFBOBinding bind(fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, first.GetTextureID(), 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, second.GetTextureID(), 0);
        // Draw buffers belong to this framebuffer, not to the context: the host's stay as set.
        static constexpr GLenum kBuffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        glDrawBuffers(2, kBuffers);
        // Checked inside the scope, while fbo_ is the bound framebuffer.
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (!complete) {
        Release();
        return false;
    }
    width_ = first.GetWidth();
    height_ = first.GetHeight();
    return true;
}

void DualTarget::Release() {
    // Zero is never a generated name, so an unmade target skips the delete.
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    fbo_ = 0;
    width_ = height_ = 0;
}

}  // namespace pipeline
