// The GL state the host puts in place before every plugin call, and therefore the state the
// plugin must leave behind. Two modes:
// - GLDefaults, what FFGL hosts promise: GL's default state apart from the host's framebuffer
//   and viewport. A plugin may restore either the defaults or what it found; both are the same.
// - Perturbed, a stricter test: wherever a legal alternative exists (blend and depth functions,
//   a scissor box) the host sets a non-default value, so only a plugin that restores exactly what
//   it found passes; one that resets to defaults is caught.
#pragma once

#include "headless/GLStateSnapshot.h"

#include <cstdint>

namespace vrk::headless {

enum class HostStateMode { GLDefaults, Perturbed };

class HostGLState {
public:
    HostGLState(uint32_t framebuffer, int width, int height, HostStateMode mode = HostStateMode::GLDefaults)
        : framebuffer_(framebuffer), width_(width), height_(height), mode_(mode) {}

    // Binds the framebuffer (draw and read), sets the viewport to the whole of it and the rest of
    // the host state. Texture units are only swept when asked (after a leak): the state check
    // already proves they are clean otherwise.
    void Apply(bool resetTextureUnits) const;

    // What GLStateSnapshot::Capture must read after Apply, computed without GL.
    // `checkedTextureUnits` is the size of a capture's texture table on this context.
    GLStateSnapshot Expected(int checkedTextureUnits) const;

    uint32_t Framebuffer() const { return framebuffer_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    HostStateMode Mode() const { return mode_; }

private:
    uint32_t framebuffer_;
    int width_;
    int height_;
    HostStateMode mode_;
};

// min(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, the snapshot's cap) on the current context.
int CheckedTextureUnitCount();

}  // namespace vrk::headless
