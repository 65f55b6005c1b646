/*
 * Helpers that remake and clear render targets, singly and as ping-pong pairs.
 */
#include "pipeline/RenderTarget.h"

namespace pipeline {

bool Remake(RenderTarget& target, int width, int height, GLenum internalFormat) {
    target.Release();
    return target.Initialise(width, height, internalFormat);
}

void ClearTarget(const RenderTarget& target) {
    if (!target.IsReady()) return;
    static constexpr GLfloat kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The scoped binding restores the caller's framebuffer, and glClearBufferfv leaves the clear
    // colour as it was.
    ffglex::ScopedFBOBinding bind(target.GetGLID());
    glClearBufferfv(GL_COLOR, 0, kZero);
}

bool TargetPair::Remake(int width, int height, GLenum internalFormat) {
    Release();
    if (targets_[0].Initialise(width, height, internalFormat) && targets_[1].Initialise(width, height, internalFormat))
        return true;
    // If either Initialise fails, both targets are released again, so a pair is never half held.
    Release();
    return false;
}

void TargetPair::Release() {
    targets_[0].Release();
    targets_[1].Release();
}

void TargetPair::Clear() {
    ClearTarget(targets_[0]);
    ClearTarget(targets_[1]);
}

}  // namespace pipeline
