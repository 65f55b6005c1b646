// Copies an analysis field from the GPU without ever waiting for it: glReadPixels into a
// pixel-pack buffer, a fence behind it, and a zero-timeout poll in later frames. At most one
// copy is in flight.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

class BlobReadback {
public:
    enum class Result {
        NothingPending,
        StillPending,  // the GPU has not finished the copy; try again next frame
        Lost,          // the fence or the map failed; that copy is gone
        Ready,         // the copied field is in the caller's pixels
    };

    BlobReadback() = default;
    BlobReadback(const BlobReadback&) = delete;
    BlobReadback& operator=(const BlobReadback&) = delete;

    // Picks up the copy in flight if the GPU is done with it: pixels get width * height * 4
    // floats, bottom row first.
    Result Collect(std::vector<float>& pixels, int& width, int& height, int& channel);
    bool IsPending() const { return fence_ != nullptr; }

    // Starts a copy of the framebuffer's colour (width x height, four floats a texel) and
    // places the fence. Puts back the framebuffer and pack-buffer bindings and the pack
    // alignment.
    void Start(GLuint framebuffer, int width, int height, int channel);

    // Deletes the fence and the buffer.
    void Release();

private:
    GLuint buffer_ = 0;
    int64_t bufferSize_ = 0;
    GLsync fence_ = nullptr;
    int pendingWidth_ = 0;
    int pendingHeight_ = 0;
    int pendingChannel_ = 0;
};
