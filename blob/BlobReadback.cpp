/*
 * Runs the copy that never waits. Start binds the pack buffer, remakes its storage only on a size
 * change, reads the framebuffer with tight packing and places a fence. Collect later polls that
 * fence with zero timeout and maps the buffer once it has signalled. Both scope classes put back
 * the host's pack binding and pack settings when they end, so neither call leaves its own GL state
 * behind.
 */
#include "blob/BlobReadback.h"

#include <cstring>

#include "ffgl/ffglex/FFGLScopedBindings.h"

namespace {

// Binds the read-back buffer as the pixel-pack buffer and puts back whatever the host had
// bound there.
class PackBufferScope {
public:
    explicit PackBufferScope(GLuint buffer) {
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &previous_);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    }
    ~PackBufferScope() { glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(previous_)); }
    PackBufferScope(const PackBufferScope&) = delete;
    PackBufferScope& operator=(const PackBufferScope&) = delete;

private:
    GLint previous_ = 0;
};

// Tight rows from the first texel whatever the host's pack settings, which come back after.
class PackLayoutScope {
public:
    PackLayoutScope() {
        for (int i = 0; i < 4; ++i) {
            glGetIntegerv(kNames[i], &previous_[i]);
            glPixelStorei(kNames[i], kTight[i]);
        }
    }
    ~PackLayoutScope() {
        for (int i = 0; i < 4; ++i) glPixelStorei(kNames[i], previous_[i]);
    }
    PackLayoutScope(const PackLayoutScope&) = delete;
    PackLayoutScope& operator=(const PackLayoutScope&) = delete;

private:
    static constexpr GLenum kNames[4] = {GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS};
    static constexpr GLint kTight[4] = {4, 0, 0, 0};
    GLint previous_[4] = {4, 0, 0, 0};
};

size_t FloatsOf(const BlobReadback::Layout& layout) {
    return size_t(layout.width) * size_t(layout.height) * size_t(layout.components);
}

}  // namespace

BlobReadback::Result BlobReadback::Collect(std::vector<float>& floats, Layout& layout) {
    if (!fence_) return Result::NothingPending;
    // A zero timeout makes this a poll. The flush bit sends the fence to the GPU, so a later poll
    // can see it signal.
    const GLenum status = glClientWaitSync(fence_, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
    if (status == GL_TIMEOUT_EXPIRED) return Result::StillPending;
    // Once the fence gives any answer but a timeout it is deleted, so a failed wait also ends the
    // copy and IsPending turns false.
    glDeleteSync(fence_);
    fence_ = nullptr;
    if (status != GL_ALREADY_SIGNALED && status != GL_CONDITION_SATISFIED) return Result::Lost;

    // The count comes from started_, the layout the buffer was filled with, not from the caller's
    // layout argument.
    const size_t count = FloatsOf(started_);
    PackBufferScope pack(buffer_);
    const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(count * sizeof(float)), GL_MAP_READ_BIT);
    if (!mapped) return Result::Lost;
    floats.resize(count);  // allocates only when the count grows
    std::memcpy(floats.data(), mapped, count * sizeof(float));
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    layout = started_;
    return Result::Ready;
}

void BlobReadback::Start(GLuint framebuffer, const Layout& layout) {
    // One copy at a time: a Start while a fence is pending is ignored, as are an empty size, no
    // framebuffer, or a component count other than 1 or 4.
    if (fence_ || !framebuffer || layout.width <= 0 || layout.height <= 0) return;
    if (layout.components != 1 && layout.components != 4) return;
    if (!buffer_) glGenBuffers(1, &buffer_);
    PackBufferScope pack(buffer_);
    const int64_t bytes = int64_t(FloatsOf(layout) * sizeof(float));
    // A 120 x 67 sums copy is 120*67*1*4 = 32160 bytes, and a 480 x 270 RGBA field is 2073600
    // bytes. Switching between the two remakes the storage; repeating one size does not.
    if (bytes != bufferSize_) {
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_READ);
        bufferSize_ = bytes;
    }
    {
        ffglex::ScopedFBOBinding bindSource(framebuffer);
        PackLayoutScope tight;
        glReadPixels(0, 0, layout.width, layout.height, layout.components == 1 ? GL_RED : GL_RGBA, GL_FLOAT, nullptr);
    }
    fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    started_ = layout;
}

void BlobReadback::Release() {
    if (fence_) glDeleteSync(fence_);
    fence_ = nullptr;
    if (buffer_) glDeleteBuffers(1, &buffer_);
    buffer_ = 0;
    bufferSize_ = 0;
}
