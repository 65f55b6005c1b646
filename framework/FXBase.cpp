#include "framework/FXBase.h"

#include <algorithm>
#include <cmath>

#include "ffgl/ffglex/FFGLScopedBindings.h"
#include "framework/ShaderAssembly.h"
#include "pipeline/PassSupport.h"
#include "pipeline/PassTimers.h"

FXBase::FXBase() : Effect(false) {
    SetMinInputs(1);
    SetMaxInputs(1);
}

float FXBase::ParamValue(std::string_view name, float fallback) const {
    const ffglqs::Param* param = FindParam(name);
    const float value = param ? param->GetValue() : fallback;
    return std::isfinite(value) ? value : fallback;
}

void FXBase::EnablePre(float scale, double pixelBudget, int32_t fixedWidth, int32_t fixedHeight) {
    pre_ = {true, scale, pixelBudget, fixedWidth, fixedHeight};
}

void FXBase::EnableState(float scale, int32_t runsPerFrame) { state_ = {true, scale, runsPerFrame}; }

void FXBase::EnableHistory(int32_t count, float scale, float defaultInterval) {
    history_ = {std::clamp(count, 0, 4), scale, defaultInterval};
}

void FXBase::SetupEffect(const std::string& effectText, bool make3D, int32_t autoDebrisMaterial, int32_t scopeKind) {
    autoDebrisMaterial_ = std::clamp(autoDebrisMaterial, 0, 9);
    // The motion test sees only what the effect declared, so it comes before any framework
    // parameter exists.
    frameworkMotionParams_ = !HasParam("Motion_Sens");
    if (frameworkMotionParams_) motionAnalysis_ = true;
    genericInertia_ = !EffectHandlesInertia(effectText);
    DeclareFrameworkParameters(make3D, scopeKind);
    ApplyDisplayNames();

    MainAssemblyFlags flags;
    flags.genericInertia = genericInertia_;
    flags.make3D = make3D;
    flags.motionReveal = frameworkMotionParams_;
    flags.brand = brand_;
    flags.inertia = InertiaSource::ByUniform;
    for (const auto& [define, param] : mainSwitches_) flags.switches.emplace_back(define, true);
    SetFragmentShader(AssembleMainSource(effectText, flags));
    variants_.Setup(effectText, flags);
    if (pre_.on) preSource_ = AssemblePreSource(effectText, flags.switches);
    if (state_.on) stateSource_ = AssembleStateSource(effectText, flags.switches);
}

void FXBase::AddMainSwitch(std::string define, std::string param) {
    mainSwitches_.emplace_back(std::move(define), std::move(param));
}

void FXBase::ApplyDisplayNames() {
    for (FFUInt32 i = 0; i < GetNumParams(); ++i) {
        std::string shown = GetParamInfo(i)->name;
        std::replace(shown.begin(), shown.end(), '_', ' ');
        SetParamDisplayName(i, shown);
    }
}

namespace {
// Every framework sampler of an effect program reads its own unit from the start. A frame
// binds a unit only when its target exists, and a sampler left at unit 0 would read the input
// instead of the zeros of an empty unit (a missing jag table would sweep the bolts sideways).
void PointSamplersAtTheirUnits(ffglex::FFGLShader& program) {
    using namespace pipeline;
    ffglex::ScopedShaderBinding bind(program.GetGLID());
    constexpr std::pair<const char*, GLuint> kSamplers[] = {
        {"inputTexture", kUnitInput}, {"maskField", kUnitMask},      {"motionField", kUnitMotion},
        {"preTex", kUnitPre},         {"physField", kUnitPhys},      {"revealField", kUnitReveal},
        {"stateTex", kUnitState},     {"echoTex0", kUnitEcho0},      {"echoTex1", kUnitEcho0 + 1},
        {"echoTex2", kUnitEcho0 + 2}, {"echoTex3", kUnitEcho0 + 3}, {"inertiaField", kUnitInertia},
    };
    for (const auto& [name, unit] : kSamplers) program.Set(name, int(unit));
}
}  // namespace

FFUInt32 FXBase::BuildPrograms() {
    // In the order of the framework's program table; the state and pre programs get the same
    // header, parameter uniforms and vertex stage as the main program. The reveal and blit
    // programs are built by the first frame that needs them.
    // Each variant gives the picture of the general program, which stays the fallback: a
    // failure to build one fails nothing.
    variants_.Build([this](ffglex::FFGLShader& program, const std::string& source) {
        if (!program.Compile(VertexShaderCode(), BuildFragmentSource(source))) return false;
        PointSamplersAtTheirUnits(program);
        return true;
    });
    if (!maskPasses_.BuildMask() || !maskPasses_.BuildBlur()) return FF_FAIL;
    if (motionAnalysis_ && !motionPass_.Build()) return FF_FAIL;
    if (state_.on && !stateProgram_.Compile(VertexShaderCode(), BuildFragmentSource(stateSource_))) return FF_FAIL;
    if (pre_.on && !preProgram_.Compile(VertexShaderCode(), BuildFragmentSource(preSource_))) return FF_FAIL;
    if (history_.count > 0 && !historyCapture_.Build()) return FF_FAIL;
    if (!physics_.BuildPhysics() || !stabilisation_.Build() || !maskPasses_.BuildSmoothing()) return FF_FAIL;
    if (genericInertia_ && !physics_.BuildInertia()) return FF_FAIL;
    for (ffglex::FFGLShader* program : {&shader, &stateProgram_, &preProgram_})
        if (program->IsReady()) PointSamplersAtTheirUnits(*program);
    return FF_SUCCESS;
}

// The wrapper's comparison as it is written, so every value it sends one way goes here too.
bool FXBase::ReliefOn() const { return ParamValue("Studio_3D", 0.0f) > 0.001f; }

size_t FXBase::VariantKey(bool inertiaPrefiltered) const {
    MainVariants::Choice choice;
    choice.relief = ReliefOn();
    choice.prefiltered = inertiaPrefiltered;
    for (size_t i = 0; i < mainSwitches_.size() && i < MainVariants::kMaxSwitches; ++i) {
        // The raw value, as the program's uniform gets it: only a value at most 0.001 is off.
        const ffglqs::Param* p = FindParam(mainSwitches_[i].second);
        if (!(p && p->GetValue() <= 0.001f)) choice.switchesOn |= 1u << i;
    }
    return variants_.KeyOf(choice);
}

ffglex::FFGLShader& FXBase::VariantProgram(bool inertiaPrefiltered) {
    ffglex::FFGLShader* variant = variants_.Built(VariantKey(inertiaPrefiltered));
    return variant ? *variant : shader;
}

ffglex::FFGLShader& FXBase::FrameProgram() {
    framed_ = &VariantProgram(lastPrefiltered_);
    return *framed_;
}

void FXBase::ReleaseGL() {
    variants_.Release();
    framed_ = nullptr;
    stateProgram_.FreeGLResources();
    preProgram_.FreeGLResources();
    maskPasses_.Release();
    motionPass_.Release();
    physics_.Release();
    stabilisation_.Release();
    historyCapture_.Release();
    preTarget_.Release();
    stateMemory_.Release();
    scaled_.Release();
    debris_.Release();
    fields_.Release();
    perfLog_.Release();
    ReleasePassTimers();
}

GLuint FXBase::FieldName(const pipeline::TargetPair& pair, bool texture) const {
    if (!fields_.Exist() || !pair.Latest().IsReady()) return 0;
    return texture ? pair.Latest().GetTextureID() : pair.Latest().GetGLID();
}
