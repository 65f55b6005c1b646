// The pipeline's render targets: one colour texture on one framebuffer (the FFGL layer's
// FFGLFBO, whose Initialise refuses a target that already exists), ping-pong pairs, warm-up
// counters, and the scope every offscreen pass draws in.
#pragma once

#include <GL/glew.h>

#include <cstdint>

#include "ffgl/ffglex/FFGLFBO.h"
#include "ffgl/ffglex/FFGLScopedBindings.h"

namespace pipeline {

using RenderTarget = ffglex::FFGLFBO;

// Releases and makes the target again. False (and nothing held) on failure.
bool Remake(RenderTarget& target, int width, int height, GLenum internalFormat);

// Clears the target to transparent black without touching the caller's clear colour,
// viewport or framebuffer bindings.
void ClearTarget(const RenderTarget& target);

// Two targets of one size and format; `index` names the one with the latest result. A pass
// reads Latest, writes Next, then flips.
class TargetPair {
public:
    // Releases both and makes both; on any failure neither is held.
    bool Remake(int width, int height, GLenum internalFormat);
    void Release();
    void Clear();  // both to transparent black

    bool Exists() const { return targets_[0].IsReady() && targets_[1].IsReady(); }
    RenderTarget& Latest() { return targets_[index_]; }
    RenderTarget& Next() { return targets_[index_ ^ 1]; }
    const RenderTarget& Latest() const { return targets_[index_]; }
    const RenderTarget& At(int i) const { return targets_[i]; }
    void Flip() { index_ ^= 1; }
    int Index() const { return index_; }
    int Width() const { return targets_[0].GetWidth(); }
    int Height() const { return targets_[0].GetHeight(); }

private:
    RenderTarget targets_[2];
    int index_ = 0;
};

// The first two runs after a (re)start ignore the pass's history.
class WarmUp {
public:
    void Restart() { count_ = 2; }
    float Warm() const { return count_ <= 0 ? 1.0f : 0.0f; }
    void Step() {
        if (count_ > 0) --count_;
    }
    int32_t Count() const { return count_; }

private:
    int32_t count_ = 0;
};

// An offscreen draw: the target's framebuffer for drawing and reading, with a viewport of its
// full size. The previous bindings and viewport come back on exit.
class TargetScope {
public:
    explicit TargetScope(const RenderTarget& target)
        : TargetScope(target.GetGLID(), target.GetWidth(), target.GetHeight()) {}
    TargetScope(GLuint framebuffer, GLsizei width, GLsizei height)
        : binding_(framebuffer), viewport_(0, 0, width, height) {}

private:
    ffglex::ScopedFBOBinding binding_;
    ffglex::ScopedViewport viewport_;
};

}  // namespace pipeline
