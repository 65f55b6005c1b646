// A 1 x 1 transparent-black float texture that stands in for an analysis field the frame has
// not produced, so every sampler of an assembled program reads defined zeros.
#pragma once

#include <GL/glew.h>

class FrameNeutralTextures {
public:
    FrameNeutralTextures() = default;
    FrameNeutralTextures(const FrameNeutralTextures&) = delete;
    FrameNeutralTextures& operator=(const FrameNeutralTextures&) = delete;

    bool Initialise();
    void Release();
    bool IsReady() const { return zero_ != 0; }
    GLuint Zero() const { return zero_; }

private:
    GLuint zero_ = 0;
};
