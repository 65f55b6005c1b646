// The input drawn as it comes into the bound framebuffer over the current viewport: what a
// frame shows while the programs its settings need are still being built. Its program is one
// texture read: it is queued with the others at GL initialisation, which builds nothing, and
// built whole by the first frame that shows the input, since that frame cannot wait for it.
#pragma once

#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"

namespace pipeline {

class UnchangedInput {
public:
    // False only without a current context.
    bool Queue();
    void Release();
    // The visible part (maxU, maxV) of the input texture over the whole viewport; false, and
    // nothing drawn, when the program cannot be built.
    bool Draw(const ffglex::FFGLScreenQuad& quad, GLuint input, float maxU, float maxV);

private:
    ffglex::FFGLShader copy_;
};

}  // namespace pipeline
