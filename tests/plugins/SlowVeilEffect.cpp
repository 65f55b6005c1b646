#include "tests/plugins/SlowVeilEffect.h"

#include "ffgl/ffglqs/DrawInput.h"
#include "glsl/slow_veil_effect.h"

#include <chrono>
#include <thread>

namespace {
// Slow enough that 60 frames would show in a test's run time, short enough for one frame.
constexpr auto kFrameCost = std::chrono::milliseconds(50);
}  // namespace

SlowVeilEffect::SlowVeilEffect() : Effect(false) { SetFragmentShader(vrk::glsl::slow_veil_effect); }

FFUInt32 SlowVeilEffect::Render(ProcessOpenGLStruct* frame) {
    std::this_thread::sleep_for(kFrameCost);
    return ffglqs::DrawWithInput(shader, quad, *frame->inputTextures[0]);
}
