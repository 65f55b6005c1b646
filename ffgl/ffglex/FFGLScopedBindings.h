// Bind on entry, restore on exit. Each scope restores what the host contract asks for:
// 0 for programs, vertex arrays, buffers and textures, unit 0 for the active texture, and
// the previous draw and read framebuffers (never 0: the host renders into its own).
#pragma once

#include <GL/glew.h>

namespace ffglex {

class ScopedShaderBinding {
public:
    explicit ScopedShaderBinding(GLuint program) { glUseProgram(program); }
    ~ScopedShaderBinding() { glUseProgram(0); }
    ScopedShaderBinding(const ScopedShaderBinding&) = delete;
    ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;
};

class ScopedVAOBinding {
public:
    explicit ScopedVAOBinding(GLuint vao) { glBindVertexArray(vao); }
    ~ScopedVAOBinding() { glBindVertexArray(0); }
    ScopedVAOBinding(const ScopedVAOBinding&) = delete;
    ScopedVAOBinding& operator=(const ScopedVAOBinding&) = delete;
};

class ScopedBufferBinding {
public:
    ScopedBufferBinding(GLenum target, GLuint buffer) : target_(target) { glBindBuffer(target, buffer); }
    ~ScopedBufferBinding() { glBindBuffer(target_, 0); }
    ScopedBufferBinding(const ScopedBufferBinding&) = delete;
    ScopedBufferBinding& operator=(const ScopedBufferBinding&) = delete;

private:
    GLenum target_;
};

class ScopedVBOBinding : public ScopedBufferBinding {
public:
    explicit ScopedVBOBinding(GLuint vbo) : ScopedBufferBinding(GL_ARRAY_BUFFER, vbo) {}
};

// Makes a texture unit active; unit 0 is active again afterwards.
class ScopedSamplerActivation {
public:
    explicit ScopedSamplerActivation(GLuint unit) { glActiveTexture(GL_TEXTURE0 + unit); }
    ~ScopedSamplerActivation() { glActiveTexture(GL_TEXTURE0); }
    ScopedSamplerActivation(const ScopedSamplerActivation&) = delete;
    ScopedSamplerActivation& operator=(const ScopedSamplerActivation&) = delete;
};

// Binds a texture on the active unit and unbinds it on exit.
class ScopedTextureBinding {
public:
    ScopedTextureBinding(GLenum target, GLuint texture) : target_(target) { glBindTexture(target, texture); }
    ~ScopedTextureBinding() { glBindTexture(target_, 0); }
    ScopedTextureBinding(const ScopedTextureBinding&) = delete;
    ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

private:
    GLenum target_;
};

class Scoped2DTextureBinding : public ScopedTextureBinding {
public:
    explicit Scoped2DTextureBinding(GLuint texture) : ScopedTextureBinding(GL_TEXTURE_2D, texture) {}
};

// Binds a framebuffer to GL_FRAMEBUFFER (draw and read) or one of them, and puts the previous
// draw and read bindings back on exit.
class ScopedFBOBinding {
public:
    explicit ScopedFBOBinding(GLuint fbo, GLenum target = GL_FRAMEBUFFER) {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_);
        glBindFramebuffer(target, fbo);
    }
    ~ScopedFBOBinding() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_));
    }
    ScopedFBOBinding(const ScopedFBOBinding&) = delete;
    ScopedFBOBinding& operator=(const ScopedFBOBinding&) = delete;

private:
    GLint draw_ = 0;
    GLint read_ = 0;
};

// Sets the viewport and puts the previous one back on exit.
class ScopedViewport {
public:
    ScopedViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
        glGetIntegerv(GL_VIEWPORT, previous_);
        glViewport(x, y, w, h);
    }
    ~ScopedViewport() { glViewport(previous_[0], previous_[1], previous_[2], previous_[3]); }
    ScopedViewport(const ScopedViewport&) = delete;
    ScopedViewport& operator=(const ScopedViewport&) = delete;

private:
    GLint previous_[4] = {0, 0, 0, 0};
};

// Switches a capability on and, if it was off, off again on exit.
class ScopedEnable {
public:
    explicit ScopedEnable(GLenum capability) : capability_(capability), wasOn_(glIsEnabled(capability)) {
        if (!wasOn_) glEnable(capability_);
    }
    ~ScopedEnable() {
        if (!wasOn_) glDisable(capability_);
    }
    ScopedEnable(const ScopedEnable&) = delete;
    ScopedEnable& operator=(const ScopedEnable&) = delete;

private:
    GLenum capability_;
    GLboolean wasOn_;
};

// Limits drawing to a rectangle with the scissor test, and puts the previous test and box
// back on exit.
class ScopedScissor {
public:
    ScopedScissor(GLint x, GLint y, GLsizei w, GLsizei h) {
        glGetIntegerv(GL_SCISSOR_BOX, previous_);
        glScissor(x, y, w, h);
    }
    ~ScopedScissor() { glScissor(previous_[0], previous_[1], previous_[2], previous_[3]); }
    ScopedScissor(const ScopedScissor&) = delete;
    ScopedScissor& operator=(const ScopedScissor&) = delete;

private:
    ScopedEnable test_{GL_SCISSOR_TEST};
    GLint previous_[4] = {0, 0, 0, 0};
};

}  // namespace ffglex
