#include "framework/FXBase.h"

#include <algorithm>

#include "framework/ShaderAssembly.h"

FXBase::FXBase() : Effect(false) {
    SetMinInputs(1);
    SetMaxInputs(1);
}

float FXBase::ParamValue(std::string_view name, float fallback) const {
    const ffglqs::Param* param = FindParam(name);
    return param ? param->GetValue() : fallback;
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
    SetFragmentShader(AssembleMainSource(effectText, flags));
    if (pre_.on) preSource_ = AssemblePreSource(effectText);
    if (state_.on) stateSource_ = AssembleStateSource(effectText);
}

void FXBase::ApplyDisplayNames() {
    for (FFUInt32 i = 0; i < GetNumParams(); ++i) {
        std::string shown = GetParamInfo(i)->name;
        std::replace(shown.begin(), shown.end(), '_', ' ');
        SetParamDisplayName(i, shown);
    }
}

FFUInt32 FXBase::BuildPrograms() {
    // Same header, parameter uniforms and vertex stage as the main program.
    if (state_.on && !stateProgram_.Compile(VertexShaderCode(), BuildFragmentSource(stateSource_))) return FF_FAIL;
    if (pre_.on && !preProgram_.Compile(VertexShaderCode(), BuildFragmentSource(preSource_))) return FF_FAIL;
    return FF_SUCCESS;
}

void FXBase::ReleaseGL() {
    preProgram_.FreeGLResources();
    stateProgram_.FreeGLResources();
    neutral_.Release();
    barCount_ = 0.0f;
    lastBarPhase_ = 0.0f;
}
