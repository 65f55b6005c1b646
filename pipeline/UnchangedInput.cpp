#include "pipeline/UnchangedInput.h"

#include "ffgl/ffglex/FFGLScopedBindings.h"
#include "glsl/pass_history_copy.h"
#include "pipeline/PassSupport.h"

namespace pipeline {

// The history capture's copy: the same visible part of the input, stretched over the target.
// The frames show it while the rest is being built, so it is built at once.
bool UnchangedInput::Build() { return QueueQuadProgram(copy_, vrk::glsl::pass_history_copy) && copy_.BuildNow(); }

void UnchangedInput::Release() { copy_.FreeGLResources(); }

void UnchangedInput::Draw(const ffglex::FFGLScreenQuad& quad, GLuint input, float maxU, float maxV) {
    if (!copy_.IsReady()) return;
    {
        ffglex::ScopedShaderBinding program(copy_.GetGLID());
        copy_.Set("inputTexture", int(kUnitInput));
        copy_.Set("maxUV", maxU, maxV);
        BindUnit(kUnitInput, input);
        quad.Draw();
    }
    UnbindUnits({kUnitInput});
}

}  // namespace pipeline
