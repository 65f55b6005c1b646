#include "tests/plugins/ReferenceLightningEffect.h"

#include <string_view>

#include "effects/lightning/VELT_Lightning.h"
#include "glsl/lightning.h"
#include "glsl/lightning_reference.h"

namespace {

// The shipped source without the statement that recomputes the colour where a < 1. A source
// that no longer has it fails to compile, so a test cannot silently compare with itself.
std::string WithoutGlowMend(std::string source) {
    static constexpr std::string_view kMend = "\tif( a < 1.0 )\n\t\tcol = ";
    const size_t start = source.find(kMend);
    if (start == std::string::npos) return "#error the glow mend is not where the test expects it\n";
    const size_t end = source.find(";\n", start);
    source.erase(start, end + 2 - start);
    return source;
}

// The shipped source with the tile lists ignored: nearPieces names every piece. As above, a
// source without that statement does not compile.
std::string WithoutTileLists(std::string source) {
    static constexpr std::string_view kListed = "\treturn trusted ? ( uint( m.r ) | ( uint( m.g ) << 9u ) ) & every : every;";
    const size_t at = source.find(kListed);
    if (at == std::string::npos) return "#error the tile lists are not where the test expects them\n";
    source.replace(at, kListed.size(), "\treturn every;");
    return source;
}

}  // namespace

ReferenceLightningEffect::ReferenceLightningEffect() : ReferenceLightningEffect(vrk::glsl::lightning_reference, 18) {}

ReferenceLightningEffect::ReferenceLightningEffect(const std::string& source, int32_t tableRows) {
    EnableMotionAnalysis();
    EnablePre(0.5f, 1036800.0, 512, tableRows);
    // The shipped text reads its constants row as a uniform block; the former one has none.
    EnablePreRow(VELT_Lightning::kConstantsRow, VELT_Lightning::kConstantTexels);

    using ffglqs::ParamOption;
    using ffglqs::ParamRange;
    DeclareBlobParameters();
    AddParam(ParamOption::Create("Origin", {"Auto (person)", "Manual"}, 0));
    AddParam(ParamRange::Create("Origin_X", 0.5f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Origin_Y", 0.6f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Bolts", 3.0f, {1.0f, 6.0f}));
    AddParam(ParamRange::Create("Length", 0.6f, {0.05f, 1.2f}));
    AddParam(ParamRange::Create("Jagged", 0.6f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Flicker", 8.0f, {1.0f, 30.0f}));
    AddParam(ParamRange::Create("Spread", 30.0f, {0.0f, 90.0f}));
    AddParam(ParamRange::Create("Hue", 0.13f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Glow", 0.7f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Grade", 0.5f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Motion_Sens", 0.6f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Motion_Decay", 0.92f, {0.0f, 0.99f}));
    AddParam(ParamRange::Create("Volume_3D", 0.0f, {0.0f, 1.0f}));
    AddParam(ParamRange::Create("Mix", 1.0f, {0.0f, 1.0f}));

    AddMainSwitch(VELT_Lightning::kVolumeSwitch, "Volume_3D");
    SetupEffect(source, true, 7, 0);
}

UnmendedGlowLightningEffect::UnmendedGlowLightningEffect()
    : ReferenceLightningEffect(WithoutGlowMend(vrk::glsl::lightning), VELT_Lightning::kTableHeight) {}

AllPiecesLightningEffect::AllPiecesLightningEffect()
    : ReferenceLightningEffect(WithoutTileLists(vrk::glsl::lightning), VELT_Lightning::kTableHeight) {}
