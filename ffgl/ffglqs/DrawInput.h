// The common draw of a one-input effect: the input on unit 0, maxUV from its sizes, the quad.
#pragma once

#include "ffgl/FFGLAbi.h"
#include "ffgl/ffglex/FFGLScreenQuad.h"
#include "ffgl/ffglex/FFGLShader.h"

namespace ffglqs {

// The program must be current. Leaves unit 0 active with no texture bound.
FFUInt32 DrawWithInput(ffglex::FFGLShader& shader, const ffglex::FFGLScreenQuad& quad, const FFGLTextureStruct& input);

}  // namespace ffglqs
