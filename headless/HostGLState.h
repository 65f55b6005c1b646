// The GL state the host puts in place before every plugin call, and therefore the state the
// plugin must leave behind. Deliberately not GL's defaults where a legal alternative exists
// (own framebuffer, non-default blend and depth functions, a scissor box), so a plugin that
// "restores" by resetting to defaults is caught as surely as one that restores nothing.
#pragma once

#include "headless/GLStateSnapshot.h"

#include <cstdint>

namespace vrk::headless {

class HostGLState {
public:
    HostGLState(uint32_t framebuffer, int width, int height) : framebuffer_(framebuffer), width_(width), height_(height) {}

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

private:
    uint32_t framebuffer_;
    int width_;
    int height_;
};

// min(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, the snapshot's cap) on the current context.
int CheckedTextureUnitCount();

}  // namespace vrk::headless
