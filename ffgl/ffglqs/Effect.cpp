/*
 * Pins the effect to exactly one input and gives it the effect vertex stage and the plugin
 * fragment header followed by the effect's input declarations.
 */
#include "ffgl/ffglqs/Effect.h"

#include "glsl/effect_fragment_inputs.h"
#include "glsl/effect_vertex.h"

namespace ffglqs {

Effect::Effect(bool supportTopLeftTextureOrientation) : Plugin(supportTopLeftTextureOrientation) {
    SetMinInputs(1);
    SetMaxInputs(1);
}

std::string Effect::FragmentHeader() const { return Plugin::FragmentHeader() + vrk::glsl::effect_fragment_inputs; }

std::string Effect::VertexShaderCode() const { return vrk::glsl::effect_vertex; }

}  // namespace ffglqs
