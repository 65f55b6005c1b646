// A render target: one colour texture and the framebuffer that draws into it.
#pragma once

#include <GL/glew.h>

namespace ffglex {

class FFGLFBO {
public:
    FFGLFBO() = default;
    FFGLFBO(const FFGLFBO&) = delete;
    FFGLFBO& operator=(const FFGLFBO&) = delete;
    ~FFGLFBO() = default;  // released by Release, never here

    // internalFormat: GL_RGBA8, GL_RGBA16F or GL_RGBA32F with linear filtering, or GL_RGBA32UI
    // with nearest (integer textures cannot filter); clamp to edge.
    // Fails at once, changing nothing, when the target already exists: callers Release first,
    // so a live target is never replaced behind the back of whoever shares it. Otherwise fails
    // (and holds nothing) unless the framebuffer is complete. Leaves the caller's framebuffer
    // bindings in place and no texture bound.
    bool Initialise(GLsizei width, GLsizei height, GLenum internalFormat);
    void Release();

    bool IsReady() const { return fbo_ != 0; }
    GLuint GetGLID() const { return fbo_; }
    GLuint GetTextureID() const { return texture_; }
    GLsizei GetWidth() const { return width_; }
    GLsizei GetHeight() const { return height_; }
    GLenum GetInternalFormat() const { return format_; }

private:
    GLuint fbo_ = 0;
    GLuint texture_ = 0;
    GLsizei width_ = 0;
    GLsizei height_ = 0;
    GLenum format_ = 0;
};

}  // namespace ffglex
