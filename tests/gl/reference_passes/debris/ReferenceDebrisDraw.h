// The debris draw as it was before the tile masks: every pixel visits all 96 pieces. It reads
// the layer's own debris target, state and atlas with the layer's uniforms, so any difference
// in the picture is the shipped draw's.
#pragma once

#include "debris/DebrisLayer.h"
#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"

namespace vrk::test {

// Where a pixel's uv comes from: the screen quad's interpolation, as the draw had it, or the
// pixel's centre, as the shipped draw has it. The two differ by float rounding, which moves
// a few 8-bit values by one.
enum class ReferenceUv { Quad, PixelCentre };

class ReferenceDebrisDraw {
public:
    bool Build();
    void Release();
    // Composites the layer's current pieces into the bound framebuffer with the inputs'
    // viewport, as DebrisLayer::Draw does. Leaves no program or texture bound.
    void Draw(const ffglex::FFGLScreenQuad& quad, const DebrisLayer& layer, const debris::DebrisInputs& in,
              ReferenceUv uv = ReferenceUv::PixelCentre);

private:
    ffglex::FFGLShader programs_[2];  // by ReferenceUv
};

}  // namespace vrk::test
