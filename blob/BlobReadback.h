// Copies a float picture from the GPU without ever waiting for it: glReadPixels into a
// pixel-pack buffer, a fence behind it, and a zero-timeout poll in later frames. At most one
// copy is in flight. What is copied is the caller's: the cell sums of a field (one float a
// texel) or, while those cannot be made, the whole field (four).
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
        Ready,         // the copied floats are in the caller's vector
    };

    // What one copy holds: width x height texels of `components` floats (1: red, 4: RGBA),
    // bottom row first; `channel` is the field channel the detector reads, carried along.
    struct Layout {
        int width = 0;
        int height = 0;
        int components = 4;
        int channel = 0;
    };

    BlobReadback() = default;
    BlobReadback(const BlobReadback&) = delete;
    BlobReadback& operator=(const BlobReadback&) = delete;

    // Picks up the copy in flight if the GPU is done with it: `floats` gets width * height *
    // components floats (allocating only when that count grows), `layout` the copy's layout.
    Result Collect(std::vector<float>& floats, Layout& layout);
    bool IsPending() const { return fence_ != nullptr; }
    // The layout of the copy in flight, or of the last one started.
    const Layout& Started() const { return started_; }

    // Starts a copy of the framebuffer's colour and places the fence. The buffer's storage is
    // remade only when the copy's size changes.
    void Start(GLuint framebuffer, const Layout& layout);

    // Deletes the fence and the buffer.
    void Release();

private:
    GLuint buffer_ = 0;
    int64_t bufferSize_ = 0;
    GLsync fence_ = nullptr;
    Layout started_;
};
