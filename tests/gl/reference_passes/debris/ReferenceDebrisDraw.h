// The debris draw as it was before the tile masks: every pixel visits all 96 pieces. It reads
// the layer's own debris target, state and atlas with the layer's uniforms, so any difference
// in the picture is the shipped draw's.
#pragma once

#include "debris/DebrisLayer.h"
#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"

namespace vrk::test {

class ReferenceDebrisDraw {
public:
    bool Build();
    void Release();
    // Composites the layer's current pieces into the bound framebuffer with the inputs'
    // viewport, as DebrisLayer::Draw does. Leaves no program or texture bound.
    void Draw(const ffglex::FFGLScreenQuad& quad, const DebrisLayer& layer, const debris::DebrisInputs& in);

private:
    ffglex::FFGLShader program_;
};

}  // namespace vrk::test
