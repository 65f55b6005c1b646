#include "blob/BlobReadback.h"

#include <cstring>

#include "ffgl/ffglex/FFGLScopedBindings.h"

BlobReadback::Result BlobReadback::Collect(std::vector<float>& pixels, int& width, int& height, int& channel) {
    if (!fence_) return Result::NothingPending;
    const GLenum status = glClientWaitSync(fence_, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
    if (status == GL_TIMEOUT_EXPIRED) return Result::StillPending;
    glDeleteSync(fence_);
    fence_ = nullptr;
    if (status != GL_ALREADY_SIGNALED && status != GL_CONDITION_SATISFIED) return Result::Lost;

    const size_t floats = size_t(pendingWidth_) * size_t(pendingHeight_) * 4;
    ffglex::ScopedBufferBinding pack(GL_PIXEL_PACK_BUFFER, buffer_);
    const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(floats * sizeof(float)), GL_MAP_READ_BIT);
    if (!mapped) return Result::Lost;
    pixels.resize(floats);  // allocates only when the field size changes
    std::memcpy(pixels.data(), mapped, floats * sizeof(float));
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    width = pendingWidth_;
    height = pendingHeight_;
    channel = pendingChannel_;
    return Result::Ready;
}

void BlobReadback::Start(GLuint framebuffer, int width, int height, int channel) {
    if (fence_ || !framebuffer || width <= 0 || height <= 0) return;
    if (!buffer_) glGenBuffers(1, &buffer_);
    ffglex::ScopedBufferBinding pack(GL_PIXEL_PACK_BUFFER, buffer_);
    const int64_t bytes = int64_t(width) * int64_t(height) * 16;
    if (bytes != bufferSize_) {
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_READ);
        bufferSize_ = bytes;
    }
    {
        ffglex::ScopedFBOBinding bindField(framebuffer);
        GLint alignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, nullptr);
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    }
    fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    pendingWidth_ = width;
    pendingHeight_ = height;
    pendingChannel_ = channel;
}

void BlobReadback::Release() {
    if (fence_) glDeleteSync(fence_);
    fence_ = nullptr;
    if (buffer_) glDeleteBuffers(1, &buffer_);
    buffer_ = 0;
    bufferSize_ = 0;
}
