/*
 * Declares eleven parameters covering a range, an option and several typed kinds, and gives each a
 * display name made from its own name. Each frame draws input texture 0 through the probe shader.
 * BrokenEffect shares the file: its shader uses an undefined name, so it fails to compile.
 */
#include "tests/plugins/ProbeEffect.h"

#include "ffgl/ffglqs/DrawInput.h"
#include "glsl/probe_effect.h"

namespace {
// Replaces underscores with spaces, so "Probe_Page" becomes "Probe Page".
std::string DisplayName(std::string name) {
    for (char& c : name)
        if (c == '_') c = ' ';
    return name;
}
}  // namespace

ProbeEffect::ProbeEffect() : Effect(false) {
    using ffglqs::Param;
    // Groups through each kind of declaration; the last two have none.
    AddParam(ffglqs::ParamRange::Create("Gain", 0.92f, {0.0f, 2.0f}), "Levels");
    AddParam(ffglqs::ParamOption::Create("Probe_Page", {"Clock", "Viewport", "Tint", "Colour", "Input"}, 0), "Probe");
    AddParam(Param::Create("Tint_R", FF_TYPE_RED, 0.25f), "Tint");
    AddParam(Param::Create("Tint_G", FF_TYPE_GREEN, 0.5f), "Tint");
    AddParam(Param::Create("Tint_B", FF_TYPE_BLUE, 0.75f), "Tint");
    AddParam(Param::Create("Hue", FF_TYPE_HUE, 0.0f), "Colour");
    AddParam(Param::Create("Saturation", FF_TYPE_SATURATION, 1.0f), "Colour");
    AddParam(Param::Create("Brightness", FF_TYPE_BRIGHTNESS, 1.0f), "Colour");
    AddParam(Param::Create("Opacity", FF_TYPE_ALPHA, 0.5f), "Colour");
    AddParam(Param::Create("Toggle", FF_TYPE_BOOLEAN, 1.0f));
    AddParam(Param::Create("Spectrum", FF_TYPE_BUFFER, 0.0f));
    // Runs after every AddParam, so each parameter, grouped or not, gets its display name.
    for (FFUInt32 i = 0; i < GetNumParams(); ++i) SetParamDisplayName(i, DisplayName(GetParamInfo(i)->name));
    SetFragmentShader(vrk::glsl::probe_effect);
}

FFUInt32 ProbeEffect::Render(ProcessOpenGLStruct* frame) {
    return ffglqs::DrawWithInput(shader, quad, *frame->inputTextures[0]);
}

BrokenEffect::BrokenEffect() : Effect(false) {
    SetFragmentShader("void main()\n{\n\tfragColor = vec4( undefinedProbeValue );\n}\n");
}
