/*
 * Holds one pre-table row in a uniform buffer of texels_ RGBA float texels. Configure sets the row
 * and width and Create makes the buffer zeroed. Each frame CopyFrom reads the row from the bound
 * framebuffer, or Clear zeroes it. zero_ lets Clear skip the upload when the buffer already holds
 * zeros.
 */
#include "pipeline/PreRowBlock.h"

#include <array>

#include "ffgl/ffglex/FFGLScopedBindings.h"

namespace pipeline {

namespace {
// Sixteen bytes per texel, so the largest block of 64 texels takes 1024 bytes.
constexpr GLsizeiptr kTexelBytes = 4 * sizeof(float);
}

void PreRowBlock::Configure(int32_t row, int32_t texels) {
    // An invalid pair resets both values to 0, so Configure(3, 65) leaves the block off.
    const bool valid = row >= 0 && texels >= 1 && texels <= kMaxTexels;
    row_ = valid ? row : 0;
    texels_ = valid ? texels : 0;
}

bool PreRowBlock::Create() {
    if (!On()) return false;
    if (buffer_) return true;
    glGenBuffers(1, &buffer_);
    if (!buffer_) return false;
    ffglex::ScopedBufferBinding bind(GL_UNIFORM_BUFFER, buffer_);
    glBufferData(GL_UNIFORM_BUFFER, texels_ * kTexelBytes, nullptr, GL_DYNAMIC_COPY);
    // zero_ is reset first so that Clear really uploads the zeros instead of returning early.
    zero_ = false;
    Clear();
    return true;
}

void PreRowBlock::CopyFrom(int32_t tableWidth, int32_t tableHeight) {
    if (!buffer_) return;
    if (row_ >= tableHeight || texels_ > tableWidth) {
        Clear();
        return;
    }
    ffglex::ScopedBufferBinding pack(GL_PIXEL_PACK_BUFFER, buffer_);
    // With a pack buffer bound, the last argument is an offset into that buffer, so the copy stays
    // on the GPU.
    glReadPixels(0, row_, texels_, 1, GL_RGBA, GL_FLOAT, nullptr);
    zero_ = false;
}

void PreRowBlock::Clear() {
    if (!buffer_ || zero_) return;
    static const std::array<float, 4 * kMaxTexels> kZeros{};
    ffglex::ScopedBufferBinding bind(GL_UNIFORM_BUFFER, buffer_);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, texels_ * kTexelBytes, kZeros.data());
    zero_ = true;
}

void PreRowBlock::PointProgram(GLuint program) {
    if (!program) return;
    const GLuint block = glGetUniformBlockIndex(program, kBlockName);
    if (block != GL_INVALID_INDEX) glUniformBlockBinding(program, block, kBindingPoint);
}

void PreRowBlock::Bind() const {
    if (buffer_) glBindBufferBase(GL_UNIFORM_BUFFER, kBindingPoint, buffer_);
}

void PreRowBlock::Unbind() const {
    // Also leaves the generic uniform-buffer binding at 0, as the host contract asks.
    if (buffer_) glBindBufferBase(GL_UNIFORM_BUFFER, kBindingPoint, 0);
}

void PreRowBlock::Release() {
    if (buffer_) glDeleteBuffers(1, &buffer_);
    buffer_ = 0;
    zero_ = false;
}

}  // namespace pipeline
