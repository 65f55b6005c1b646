// The input drawn as it comes into the bound framebuffer over the current viewport: what a
// frame shows while the programs its settings need are still being built. Its program is one
// texture read, so it is built at once, at GL initialisation.
#pragma once

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"

namespace pipeline {

class UnchangedInput {
public:
    bool Build();
    void Release();
    // The visible part (maxU, maxV) of the input texture over the whole viewport.
    void Draw(const ffglex::FFGLScreenQuad& quad, GLuint input, float maxU, float maxV);

private:
    ffglex::FFGLShader copy_;
};

}  // namespace pipeline
