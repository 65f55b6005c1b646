/*
 * Uploads a fixed six-vertex quad once into a buffer, records its layout in a vertex array, and
 * draws it as two triangles. Initialise needs a current context before Draw, and Release frees
 * both names.
 */
#include "ffgl/ffglex/FFGLScreenQuad.h"

#include "ffgl/ffglex/FFGLScopedBindings.h"

namespace ffglex {

namespace {
// x, y, z, u, v per vertex.
constexpr GLfloat kVertices[] = {
    -1.f, -1.f, 0.f, 0.f, 0.f,  1.f, -1.f, 0.f, 1.f, 0.f,  1.f, 1.f, 0.f, 1.f, 1.f,
    -1.f, -1.f, 0.f, 0.f, 0.f,  1.f, 1.f,  0.f, 1.f, 1.f, -1.f, 1.f, 0.f, 0.f, 1.f,
};
constexpr GLsizei kStride = 5 * sizeof(GLfloat);
}  // namespace

bool FFGLScreenQuad::Initialise() {
    // Calling Initialise again frees the previous names first instead of leaking them.
    Release();
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    if (!vao_ || !vbo_) {
        Release();
        return false;
    }
    ScopedVAOBinding bindVao(vao_);
    ScopedVBOBinding bindVbo(vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof kVertices, kVertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(3 * sizeof(GLfloat)));
    return true;
}

void FFGLScreenQuad::Draw() const {
    if (!vao_) return;
    ScopedVAOBinding bindVao(vao_);
    // Six vertices make two triangles that share the bottom-left and top-right corners.
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

void FFGLScreenQuad::Release() {
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    vao_ = vbo_ = 0;
}

}  // namespace ffglex
