#include "pipeline/UnchangedInput.h"

#include "ffgl/ffglex/FFGLScopedBindings.h"
#include "glsl/pass_history_copy.h"
#include "pipeline/PassSupport.h"

namespace pipeline {

// The history capture's copy: the same visible part of the input, stretched over the target.
bool UnchangedInput::Queue() { return QueueQuadProgram(copy_, vrk::glsl::pass_history_copy); }

void UnchangedInput::Release() { copy_.FreeGLResources(); }

bool UnchangedInput::Draw(const ffglex::FFGLScreenQuad& quad, GLuint input, float maxU, float maxV) {
    // A build that failed is not tried again (the cache answers at once) until the release.
    if (!copy_.IsReady() && !(Queue() && copy_.BuildNow())) return false;
    {
        ffglex::ScopedShaderBinding program(copy_.GetGLID());
        copy_.Set("inputTexture", int(kUnitInput));
        copy_.Set("maxUV", maxU, maxV);
        BindUnit(kUnitInput, input);
        quad.Draw();
    }
    UnbindUnits({kUnitInput});
    return true;
}

}  // namespace pipeline
