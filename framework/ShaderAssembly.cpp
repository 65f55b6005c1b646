/*
 * Builds complete fragment sources from an effect's text. Every source is a block of #defines and
 * declarations, then the safe-math library, then the prelude, the effect text and a framework
 * main. Only that last part goes through SafeMathRewrite, so the library's own text is never
 * renamed. The main program renames the effect's main and moves its i_uv reads to fxUV. The pre
 * and state passes share PassSource, which turns every switch on and hides the effect's main under
 * a name nothing calls.
 */
#include "framework/ShaderAssembly.h"

#include "framework/SafeMathRewrite.h"
#include "glsl/fx_pre_main.h"
#include "glsl/fx_prelude.h"
#include "glsl/fx_safe_math.h"
#include "glsl/fx_state_main.h"
#include "glsl/fx_wrapper_main.h"

namespace {

// Only the first exact "void main()" is renamed, wherever it stands (a comment included):
// effects are written with exactly that spelling, and the rule stays predictable.
void RenameMain(std::string& text, std::string_view newName) {
    static constexpr std::string_view kMain = "void main()";
    // The whole signature is replaced, so newName must carry its own 'void' and '()'; text without
    // that exact spelling is left unchanged.
    if (size_t pos = text.find(kMain); pos != std::string::npos) text.replace(pos, kMain.size(), newName);
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // Resumes after the inserted text, so a replacement that contains from is not scanned again.
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

constexpr std::string_view kPassDeclarations = "vec2 fxUV;\nvec2 fxUV0;\nuniform sampler2D revealField;\n";

std::string SwitchDefines(const std::vector<EffectSwitch>& switches, bool allOn) {
    std::string block;
    // For a switch {'glow', false}, the main program gets '#define glow 0' and every pass gets
    // '#define glow 1'.
    for (const auto& [name, on] : switches) block += "#define " + name + ((on || allOn) ? " 1\n" : " 0\n");
    return block;
}

std::string PassSource(std::string_view effectText, std::string_view define, const std::vector<EffectSwitch>& switches,
                       std::string_view passMain) {
    std::string e(effectText);
    RenameMain(e, "void fxUnusedMainVrk()");
    std::string block = std::string(define) + "\n" + SwitchDefines(switches, true) + std::string(kPassDeclarations);
    return block + vrk::glsl::fx_safe_math + SafeMathRewrite(vrk::glsl::fx_prelude + e + std::string(passMain));
}

}  // namespace

bool EffectHandlesInertia(std::string_view effectText) {
    // A substring test, so a name such as 'inertiaScale' also counts.
    return effectText.find("bodyVel") != std::string_view::npos || effectText.find("inertia") != std::string_view::npos;
}

std::string MainFrameworkBlock(const MainAssemblyFlags& flags) {
    std::string block;
    block += std::string("#define FX_GENERIC_INERTIA ") + (flags.genericInertia ? "1" : "0") + "\n";
    block += std::string("#define FX_MAKE_3D ") + (flags.make3D ? "1" : "0") + "\n";
    block += std::string("#define FX_MOTION_REVEAL ") + (flags.motionReveal ? "1" : "0") + "\n";
    block += std::string("#define FX_BRAND ") + (flags.brand ? "1" : "0") + "\n";
    // Writes the enum's value: Taps 0, Prefiltered 1, ByUniform 2.
    block += "#define FX_INERTIA_SOURCE " + std::to_string(int(flags.inertia)) + "\n";
    block += "#define FX_RELIEF_PASS " + std::to_string(flags.reliefPass) + "\n";
    block += SwitchDefines(flags.switches, false);
    block += kPassDeclarations;
    block += "uniform sampler2D inertiaField;\nuniform float fxInertiaPre;\n";
    return block;
}

std::string AssembleMainSource(std::string_view effectText, const MainAssemblyFlags& flags) {
    std::string e(effectText);
    RenameMain(e, "void fxMainVrk()");
    // Only the effect's own text moves to the displaced coordinate; the prelude and the
    // wrapper keep reading i_uv.
    ReplaceAll(e, "i_uv", "fxUV");
    return MainFrameworkBlock(flags) + vrk::glsl::fx_safe_math +
           SafeMathRewrite(vrk::glsl::fx_prelude + e + vrk::glsl::fx_wrapper_main);
}

std::string AssemblePreSource(std::string_view effectText, const std::vector<EffectSwitch>& switches) {
    return PassSource(effectText, "#define FX_PRE 1", switches, vrk::glsl::fx_pre_main);
}

std::string AssembleStateSource(std::string_view effectText, const std::vector<EffectSwitch>& switches) {
    return PassSource(effectText, "#define FX_STATE 1", switches, vrk::glsl::fx_state_main);
}
