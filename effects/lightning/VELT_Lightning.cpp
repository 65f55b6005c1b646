#include "effects/lightning/VELT_Lightning.h"

#include "glsl/lightning.h"
#include "pipeline/FrameParameters.h"

namespace {
constexpr std::string_view kBoltsGroup = "Bolts";
constexpr std::string_view kColourGroup = "Colour";
constexpr int32_t kAutoDebrisSparks = 7;
constexpr int32_t kScopePersonByAlpha = 0;
}  // namespace

VELT_Lightning::VELT_Lightning() {
    EnableMotionAnalysis();
    EnablePre(0.5f, 1036800.0, kTableWidth, kTableHeight);
    EnablePreRow(kConstantsRow, kConstantTexels);

    // The order here is the order the host lists them in; the groups are the headings it
    // shows them under (the README gives the reasons).
    using ffglqs::ParamOption;
    using ffglqs::ParamRange;
    DeclareBlobParameters();
    AddParam(ParamOption::Create("Origin", {"Auto (person)", "Manual"}, 0), kBoltsGroup);
    AddParam(ParamRange::Create("Origin_X", 0.5f, {0.0f, 1.0f}), kBoltsGroup);
    AddParam(ParamRange::Create("Origin_Y", 0.6f, {0.0f, 1.0f}), kBoltsGroup);
    AddParam(ParamRange::Create("Bolts", 3.0f, {1.0f, 6.0f}), kBoltsGroup);
    AddParam(ParamRange::Create("Length", 0.6f, {0.05f, 1.2f}), kBoltsGroup);
    AddParam(ParamRange::Create("Jagged", 0.6f, {0.0f, 1.0f}), kBoltsGroup);
    AddParam(ParamRange::Create("Flicker", 8.0f, {1.0f, 30.0f}), kBoltsGroup);
    AddParam(ParamRange::Create("Spread", 30.0f, {0.0f, 90.0f}), kBoltsGroup);
    AddParam(ParamRange::Create("Hue", 0.13f, {0.0f, 1.0f}), kColourGroup);
    AddParam(ParamRange::Create("Glow", 0.7f, {0.0f, 1.0f}), kColourGroup);
    AddParam(ParamRange::Create("Grade", 0.5f, {0.0f, 1.0f}), kColourGroup);
    // The motion field's and the picture's settings join the framework's groups of the same kind.
    AddParam(ParamRange::Create("Motion_Sens", 0.6f, {0.0f, 1.0f}), pipeline::kMotionGroup);
    AddParam(ParamRange::Create("Motion_Decay", 0.92f, {0.0f, 0.99f}), pipeline::kMotionGroup);
    AddParam(ParamRange::Create("Volume_3D", 0.0f, {0.0f, 1.0f}), pipeline::k3DGroup);
    AddParam(ParamRange::Create("Mix", 1.0f, {0.0f, 1.0f}), pipeline::kOutputGroup);

    AddMainSwitch(kVolumeSwitch, "Volume_3D");
    SetupEffect(vrk::glsl::lightning, true, kAutoDebrisSparks, kScopePersonByAlpha);
}
