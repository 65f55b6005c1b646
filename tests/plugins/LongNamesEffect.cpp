/*
 * Builds a pass-through effect with two parameters whose display names come from a static table,
 * the second padded past 300 characters. Group hands out matching group texts the same way. Render
 * draws input texture 0 through the pass-through shader.
 */
#include "tests/plugins/LongNamesEffect.h"

#include "ffgl/ffglqs/DrawInput.h"
#include "glsl/passthrough_effect.h"

#include <vector>

namespace {

// Appends the 12-character phrase until the text reaches 300 characters: "Amount" (6) needs 25
// appends and ends at 306 characters.
std::string Repeated(std::string text) {
    while (text.size() < 300) text += ", said again";
    return text;
}

const std::vector<std::string>& DisplayNames() {
    static const std::vector<std::string> names{"Gain", Repeated("Amount")};
    return names;
}

const std::vector<std::string>& Groups() {
    static const std::vector<std::string> groups{"Levels", Repeated("Levels")};
    return groups;
}

}  // namespace

LongNamesEffect::LongNamesEffect() : Effect(false) {
    AddParam(ffglqs::ParamRange::Create("Gain", 1.0f, {0.0f, 1.0f}));
    AddParam(ffglqs::ParamRange::Create("Amount", 0.5f, {0.0f, 1.0f}));
    for (FFUInt32 i = 0; i < GetNumParams(); ++i) SetParamDisplayName(i, DisplayName(i));
    SetFragmentShader(vrk::glsl::passthrough_effect);
}

const std::string& LongNamesEffect::DisplayName(FFUInt32 index) {
    static const std::string none;
    return index < DisplayNames().size() ? DisplayNames()[index] : none;
}

const std::string& LongNamesEffect::Group(FFUInt32 index) {
    static const std::string none;
    return index < Groups().size() ? Groups()[index] : none;
}

FFUInt32 LongNamesEffect::Render(ProcessOpenGLStruct* frame) {
    return ffglqs::DrawWithInput(shader, quad, *frame->inputTextures[0]);
}
