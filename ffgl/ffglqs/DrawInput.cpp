/*
 * Draws the screen quad with the host input bound to texture unit 0 and maxUV set from its
 * picture-to-allocation ratio. The scoped binding undoes the texture binding on return.
 */
#include "ffgl/ffglqs/DrawInput.h"

#include "ffgl/ffglex/FFGLScopedBindings.h"
#include "ffgl/ffglex/FFGLTextureInfo.h"

namespace ffglqs {

FFUInt32 DrawWithInput(ffglex::FFGLShader& shader, const ffglex::FFGLScreenQuad& quad, const FFGLTextureStruct& input) {
    ffglex::ScopedSamplerActivation unit(0);
    ffglex::Scoped2DTextureBinding bindInput(input.Handle);
    const ffglex::MaxUV maxUV = ffglex::GetMaxUV(input);
    shader.Set("inputTexture", 0);
    shader.Set("maxUV", maxUV.x, maxUV.y);
    quad.Draw();
    return FF_SUCCESS;
}

}  // namespace ffglqs
