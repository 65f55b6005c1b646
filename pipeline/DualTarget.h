// One framebuffer drawing into two existing targets of one size at once: the first on colour
// attachment 0, the second on attachment 1. It owns only the framebuffer; the textures stay
// the targets'.
#pragma once

#include "pipeline/RenderTarget.h"

namespace pipeline {

class DualTarget {
public:
    DualTarget() = default;
    DualTarget(const DualTarget&) = delete;
    DualTarget& operator=(const DualTarget&) = delete;
    ~DualTarget() = default;  // released by Release, never here

    // Releases, then attaches both textures. False (and nothing held) when either target is
    // missing, the sizes differ or the framebuffer is incomplete.
    bool Remake(const RenderTarget& first, const RenderTarget& second);
    void Release();

    bool IsReady() const { return fbo_ != 0; }
    GLuint GetGLID() const { return fbo_; }
    GLsizei GetWidth() const { return width_; }
    GLsizei GetHeight() const { return height_; }

private:
    GLuint fbo_ = 0;
    GLsizei width_ = 0;
    GLsizei height_ = 0;
};

}  // namespace pipeline
