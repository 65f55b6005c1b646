/*
 * Builds an FXBase effect from a TestFXConfig: it switches on the chosen features, declares
 * parameters and main switches, calls SetupEffect, then applies the late switches.
 */
#include "tests/plugins/TestFXEffect.h"

TestFXConfig g_testFXConfig;

TestFXEffect::TestFXEffect(const TestFXConfig& config) {
    if (config.motionAnalysis) EnableMotionAnalysis();
    if (config.pre) EnablePre();
    if (config.state) EnableState();
    if (config.history > 0) EnableHistory(config.history);
    for (const std::string& name : config.ownParams) AddParam(ffglqs::ParamRange::Create(name, 0.5f, {0.0f, 1.0f}));
    for (const auto& [define, param] : config.mainSwitches) {
        // Each switch's parameter starts at 0 and is declared before AddMainSwitch names it.
        AddParam(ffglqs::ParamRange::Create(param, 0.0f, {0.0f, 1.0f}));
        AddMainSwitch(define, param);
    }
    SetupEffect(config.effectText, config.make3D, config.autoDebrisMaterial, config.scopeKind);
    if (config.preAfterSetup) EnablePre();
    if (config.stateAfterSetup) EnableState();
}
