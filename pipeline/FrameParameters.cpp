/*
 * Reads each frame parameter by name from the plugin, using the fallback when the parameter is
 * missing or holds a non-finite value.
 */
#include "pipeline/FrameParameters.h"

#include <cmath>

#include "ffgl/ffglqs/Plugin.h"

namespace pipeline {

std::optional<float> FindParamValue(const ffglqs::Plugin& plugin, std::string_view name) {
    const ffglqs::Param* param = plugin.FindParam(name);
    // NaN and infinity count as absent, so callers get the fallback rather than a poisoned value.
    if (!param || !std::isfinite(param->GetValue())) return std::nullopt;
    return param->GetValue();
}

float ParamValueOr(const ffglqs::Plugin& plugin, std::string_view name, float fallback) {
    return FindParamValue(plugin, name).value_or(fallback);
}

FrameParameters FrameParameters::Read(const ffglqs::Plugin& plugin) {
    const auto read = [&](const FrameParam& p) { return ParamValueOr(plugin, p.name, p.fallback); };
    FrameParameters f;
    f.maskSource = read(kMaskSource);
    f.scope = read(kScope);
    f.lumaKey = read(kLumaKey);
    f.edgeSmooth = read(kEdgeSmooth);
    f.motionMode = read(kMotionMode);
    f.motion = read(kMotion);
    // One Motion_Sens value drives both the motion and the reveal sensitivity, but without it each
    // takes its own fallback, 0.5 and 0.6. Decay is handled in the same way below.
    const std::optional<float> sens = FindParamValue(plugin, kMotionSens.name);
    f.motionSens = sens.value_or(kMotionSens.fallback);
    f.revealSens = sens.value_or(kRevealSensFallback);
    const std::optional<float> decay = FindParamValue(plugin, kMotionDecay.name);
    f.motionDecay = decay.value_or(kMotionDecay.fallback);
    f.revealDecay = decay.value_or(kRevealDecayFallback);
    f.inertia = read(kInertia);
    // A Delay holding no number reads as 0, the shortest interval, as a present parameter should.
    if (plugin.FindParam(kDelay)) f.delay = ParamValueOr(plugin, kDelay, 0.0f);
    f.renderScale = read(kRenderScale);
    f.debris = read(kDebris);
    f.material = read(kMaterial);
    f.collide = read(kCollide);
    f.ground = read(kGround);
    return f;
}

}  // namespace pipeline
