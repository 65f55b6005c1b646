// The debris layer's entry points as the frame calls them. This is a stand-in until the
// particle layer exists: it never takes the debris path, so the main pass draws as without
// debris, and it holds no GL objects.
#pragma once

#include "pipeline/RenderTarget.h"

class DebrisLayer {
public:
    // Whether the debris path can run this frame at the render size (makes its targets on
    // first need). Always false for now.
    bool EnsureDebris(int renderWidth, int renderHeight);
    // The target the main pass draws into on the debris path; null while there is none.
    const pipeline::RenderTarget* Target() const { return nullptr; }
    // Simulates and composites the layer into the bound (host) framebuffer.
    void Render() {}
    // GL clean-up: forgets the size and the failed flag.
    void Release();
};
