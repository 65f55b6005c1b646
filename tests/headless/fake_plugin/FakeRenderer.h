// The GL side of the test plugin: copies the input to the host framebuffer or fills it, then
// optionally leaves one piece of GL state changed, so the host's checker can be proven to see it.
#pragma once

#include "ffgl/FFGLAbi.h"

namespace fake {

// Order = option index of the "Leak" parameter.
enum class Leak : int {
    None, DrawFramebuffer, ReadFramebuffer, Viewport, Program, ActiveTexture, TextureUnit3, TextureUnit3Array,
    VertexArray, ArrayBuffer, PixelPackBuffer, PixelUnpackBuffer, Blend, BlendFunc, BlendEquation, DepthTest,
    DepthFunc, DepthMask, ScissorTest, ScissorBox, ColourMask, GLError,
    Count
};
extern const char* const kLeakLabels[static_cast<int>(Leak::Count)];

class FakeRenderer {
public:
    bool InitGL();  // false when GL entry points or objects are missing
    void ReleaseGL();
    // Blits the input picture over the host viewport.
    void Copy(const ProcessOpenGLStruct& frame);
    void Fill(const ProcessOpenGLStruct& frame, float r, float g, float b, float a);
    void LeaveBehind(Leak leak);

private:
    unsigned framebuffer_ = 0;
    unsigned texture_ = 0;
    unsigned arrayTexture_ = 0;
    unsigned program_ = 0;
    unsigned vertexArray_ = 0;
    unsigned buffer_ = 0;
};

}  // namespace fake
