/*
 * Makes and frees one colour render target. Initialise allocates a texture of the requested size
 * and format, attaches it to a new framebuffer, and records size and format only when the
 * framebuffer is complete. Release deletes both names and zeroes every field, after which
 * Initialise may run again.
 */
#include "ffgl/ffglex/FFGLFBO.h"

#include "ffgl/ffglex/FFGLScopedBindings.h"

namespace ffglex {

bool FFGLFBO::Initialise(GLsizei width, GLsizei height, GLenum internalFormat) {
    // A second call on a target that is already made fails; call Release first.
    if (fbo_) return false;
    if (width <= 0 || height <= 0) return false;
    // An oversized request would leave a GL error for the host to find; refuse it up front.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width > maxSize || height > maxSize) return false;
    const bool integer = internalFormat == GL_RGBA32UI;
    // GL_RGBA8 is described as bytes and GL_RGBA32UI as unsigned integers. Any other format, such
    // as GL_RGBA16F, is described as floats.
    const GLenum componentType = internalFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE : integer ? GL_UNSIGNED_INT : GL_FLOAT;
    const GLenum pixelFormat = integer ? GL_RGBA_INTEGER : GL_RGBA;
    // Integer textures cannot be filtered linearly without becoming incomplete, so they get
    // nearest filtering.
    const GLint filter = integer ? GL_NEAREST : GL_LINEAR;

    glGenTextures(1, &texture_);
    {
        Scoped2DTextureBinding bindTexture(texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, pixelFormat, componentType, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glGenFramebuffers(1, &fbo_);
    bool complete = false;
    {
        ScopedFBOBinding bindFbo(fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (!complete) {
        Release();
        return false;
    }
    width_ = width;
    height_ = height;
    format_ = internalFormat;
    return true;
}

void FFGLFBO::Release() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (texture_) glDeleteTextures(1, &texture_);
    fbo_ = texture_ = 0;
    width_ = height_ = 0;
    format_ = 0;
}

}  // namespace ffglex
